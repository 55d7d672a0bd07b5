#include "platform/AtomicFile.h"

#include <mutex>
#include <random>
#include <set>
#include <utility>

#include "platform/FileOps.h"
#include "platform/SystemPaths.h"

namespace {

constexpr const char kPartMark[] = ".part-";
constexpr size_t kPartMarkLength = sizeof(kPartMark) - 1;
constexpr size_t kSuffixLength = 6;
constexpr size_t kHiddenSuffixLength = 12;
// The longest name a folder takes, in bytes.
constexpr size_t kMaxNameLength = 255;

// The temporary files this process has open, for DiscardAllOpen. The process's own by
// nature: a second interrupt ends the process at once, and every temporary file it holds,
// whichever run or context opened it, goes first.
std::mutex g_openMutex;
std::set<std::string> g_open;

bool IsSuffixCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool IsSuffix(const std::string& text, size_t from, size_t length) {
    if (text.size() - from != length) return false;
    for (size_t i = from; i < text.size(); ++i)
        if (!IsSuffixCharacter(text[i])) return false;
    return true;
}

// The two forms TempNameFor makes: "<name>.part-xxxxxx" and ".part-xxxxxxxxxxxx".
bool IsTempName(const std::string& name) {
    if (name.compare(0, kPartMarkLength, kPartMark) == 0 &&
        IsSuffix(name, kPartMarkLength, kHiddenSuffixLength))
        return true;
    const size_t tail = kPartMarkLength + kSuffixLength;
    return name.size() > tail &&
           name.compare(name.size() - tail, kPartMarkLength, kPartMark) == 0 &&
           IsSuffix(name, name.size() - kSuffixLength, kSuffixLength);
}

std::string RandomSuffix(size_t length) {
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 t_random{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof(kAlphabet) - 2);
    std::string out;
    for (size_t i = 0; i < length; ++i) out += kAlphabet[pick(t_random)];
    return out;
}

// Beside the target unless `tempDir` says otherwise, so that the final rename never crosses
// a file system. A name at the length limit cannot take a suffix; it gets a short hidden
// name in the same folder.
std::string TempNameFor(const std::string& target, const std::string& tempDir) {
    size_t slash = target.size();
    while (slash-- > 0 && !IsPathSeparator(target[slash])) {
    }
    std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (!tempDir.empty()) dir = tempDir;
    std::string suffix = kPartMark + RandomSuffix(kSuffixLength);
    if (base.size() + suffix.size() <= kMaxNameLength) return dir + base + suffix;
    return dir + kPartMark + RandomSuffix(kHiddenSuffixLength);
}

}  // namespace

AtomicFile::AtomicFile(std::string target, std::string tempDir)
    : m_target(std::move(target)), m_tempDir(std::move(tempDir)) {}

AtomicFile::~AtomicFile() {
    if (!m_committed) Discard();
}

bool AtomicFile::Open() {
    if (m_fd >= 0) return true;
    if (m_target.empty()) return false;
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = TempNameFor(m_target, m_tempDir);
        bool exists = false;
        int fd = fileops::CreateLocked(name, exists);
        if (fd >= 0) {
            m_fd = fd;
            m_temp = std::move(name);
            m_size = 0;
            std::lock_guard lock(g_openMutex);
            g_open.insert(m_temp);
            return true;
        }
        if (!exists) return false;
    }
    return false;
}

bool AtomicFile::Write(const char* data, size_t size) {
    if (m_fd < 0 || !fileops::WriteAll(m_fd, data, size)) return false;
    m_size += size;
    return true;
}

bool AtomicFile::Rewind() {
    if (m_fd < 0) return false;
    if (m_size == 0) return true;
    if (!fileops::Truncate(m_fd)) return false;
    m_size = 0;
    return true;
}

bool AtomicFile::CopyFrom(const std::string& source) {
    int in = fileops::OpenForReading(source);
    if (in < 0) return false;
    const bool ok = CopyFrom(in);
    fileops::Close(in);
    return ok;
}

bool AtomicFile::CopyFrom(int source) {
    if (m_fd < 0) return false;
    const long long n = fileops::CopyRest(source, m_fd);
    if (n < 0) return false;
    m_size += static_cast<uint64_t>(n);
    return true;
}

bool AtomicFile::Commit(bool durable,
                        const std::function<bool(const std::string& temp)>& beforeRename) {
    if (m_fd < 0 || m_committed) return false;
    if (durable && !fileops::Flush(m_fd)) {
        Discard();
        return false;
    }
    // A quit that could not wait took the file away (DiscardAllOpen). Windows keeps the
    // name of a file deleted while open until it is closed, so the rename alone would not
    // find out.
    bool discarded = false;
    {
        std::lock_guard lock(g_openMutex);
        discarded = g_open.count(m_temp) == 0;
    }
    if (discarded) {
        Discard();
        return false;
    }
    // Renamed while still open and locked: closed first, the file would be free for
    // another process's sweep of stale temporary files to take before the rename.
    if ((beforeRename && !beforeRename(m_temp)) || !fileops::Replace(m_temp, m_target)) {
        Discard();
        return false;
    }
    Forget();
    m_committed = true;
    if (!fileops::Close(std::exchange(m_fd, -1))) {
        // A write the system only now reports lost: no cut file stays under the target's
        // name (a durable file's bytes are already on the disk).
        if (!durable) fileops::Remove(m_target);
        return false;
    }
    if (durable) fileops::FlushFolderOf(m_target);
    return true;
}

void AtomicFile::Discard() {
    if (m_fd >= 0) fileops::Close(std::exchange(m_fd, -1));
    if (!m_temp.empty()) fileops::Remove(m_temp);
    Forget();
}

void AtomicFile::Forget() {
    std::lock_guard lock(g_openMutex);
    g_open.erase(m_temp);
}

void AtomicFile::DiscardAllOpen() {
    std::lock_guard lock(g_openMutex);
    for (const std::string& temp : g_open) fileops::Remove(temp);
    g_open.clear();
}

bool AtomicFile::IsTemporaryName(const std::string& name) { return IsTempName(name); }

int AtomicFile::RemoveStaleFiles(const std::string& dir) {
    const std::string base = dir.empty() || IsPathSeparator(dir.back()) ? dir : dir + "/";
    int removed = 0;
    for (const std::string& name : fileops::NamesIn(dir))
        if (IsTempName(name) && fileops::RemoveIfUnlocked(base + name)) ++removed;
    return removed;
}
