/*
 * Checks a folder path component by component and, on request, makes its missing levels.
 * CheckFolderPath does the walk; EnsureFolderExists runs it first without creating, asks the user
 * when the folder is missing, and runs it again to create. An invalid path or a failed creation
 * ends in the warning.
 */
#include "platform/FolderPath.h"

#include "album/FileNames.h"
#include "platform/FileOps.h"
#include "platform/SystemPaths.h"

namespace {

bool IsEdgeCharacter(char c) { return c == '\t' || c == ' ' || c == '.'; }

}  // namespace

bool IsValidPathComponent(const std::string& name) {
    if (name.empty()) return false;
    if (IsEdgeCharacter(name.front()) || IsEdgeCharacter(name.back())) return false;
    return !HasForbiddenNameChar(name);
}

bool FolderExists(const std::string& path) { return !path.empty() && fileops::IsFolder(path); }

int CheckFolderPath(const std::string& path, bool create) {
    const size_t root = RootLength(path);
    if (root == 0) return FOLDER_INVALID;
    if (path.size() == root)
        return create && !FolderExists(path) ? FOLDER_CANNOT_CREATE : FOLDER_OK;

    // A trailing separator leaves an empty last component, and so does a doubled one
    // (which also catches a network path "//server/share").
    size_t start = root;
    for (;;) {
        size_t end = start;
        while (end < path.size() && !IsPathSeparator(path[end])) ++end;
        // npos marks the last component and makes both substr calls take all that is left. "/a/b"
        // gives the levels "/a" and "/a/b"; "/a/" ends in an empty component and is refused.
        if (end == path.size()) end = std::string::npos;
        const size_t length = end == std::string::npos ? std::string::npos : end - start;
        if (!IsValidPathComponent(path.substr(start, length))) return FOLDER_INVALID;
        if (create) {
            const std::string level = path.substr(0, end);
            // The result is ignored, because what counts is whether the level is a folder
            // afterwards; that also accepts one that was there before.
            fileops::MakeFolder(level);
            if (!FolderExists(level)) return FOLDER_CANNOT_CREATE;
        }
        if (end == std::string::npos) return FOLDER_OK;
        start = end + 1;
    }
}

int EnsureFolderExists(const std::string& path, const FolderPrompts& prompts) {
    int result = CheckFolderPath(path, false);
    if (result == FOLDER_OK) {
        if (FolderExists(path)) return FOLDER_OK;
        if (!prompts.askCreate || !prompts.askCreate(path)) return FOLDER_DECLINED;
        // The whole path has passed the check above, so no upper levels are made for a path with a
        // bad component further down.
        result = CheckFolderPath(path, true);
        if (result == FOLDER_OK) return FOLDER_OK;
    }
    if (prompts.warn) prompts.warn(result, path);
    return result;
}
