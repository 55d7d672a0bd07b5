#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// The system's file functions that AtomicFile and ProgramFiles build on, one file per
// system (posix/, windows/). Open files are the C runtime's descriptors on both.
namespace fileops {

// std::fopen for a UTF-8 path.
std::FILE* OpenStream(const std::string& path, const char* mode);
// Creates `path` anew, open for writing and locked against RemoveIfUnlocked for as long
// as it stays open; -1 when it could not, with `exists` telling that the name was taken.
int CreateLocked(const std::string& path, bool& exists);
int OpenForReading(const std::string& path);
// Opens `path` for reading only when it is a regular file (after links), never waiting on a
// pipe or a device: -1 with `regular` false when it is something else, -1 with errno set
// when it could not be opened. `size` gets its size.
int OpenRegularForReading(const std::string& path, bool& regular, uint64_t& size);
// The whole of a small regular file into `text`. False with `why` empty when nothing has
// the name; false with the reason in `why` when it is no regular file, is larger than
// `maxBytes` or cannot be read.
bool ReadSmallRegularFile(const std::string& path, uint64_t maxBytes, std::string& text,
                          std::string& why);
// The bytes read, 0 at the end, -1 on an error.
long long Read(int fd, char* buffer, size_t size);
bool WriteAll(int fd, const char* data, size_t size);
// Copies `from`, from where it stands to its end, into `to` where it stands, inside the
// system where it can; the bytes copied, -1 on an error.
long long CopyRest(int from, int to);
// The same through a buffer of this process, for where the system cannot copy itself;
// `copied` bytes were copied before and count in the result.
long long CopyThroughBuffer(int from, int to, long long copied);
// Empties the file and goes back to its start.
bool Truncate(int fd);
// Puts the file's content on the disk.
bool Flush(int fd);
bool Close(int fd);
// Renames `from` over `to`, replacing it in one step.
bool Replace(const std::string& from, const std::string& to);
bool Remove(const std::string& path);
// Puts the folder entry of `path` on the disk, where the system lets a program do that.
void FlushFolderOf(const std::string& path);
// The names in `dir` (not below it). A folder of tens of thousands of files takes a while:
// `stop`, asked as it goes, may end the listing early (the names read so far).
std::vector<std::string> NamesIn(const std::string& dir, const std::function<bool()>& stop = {});
// Removes the regular file `path` when no process holds it locked.
bool RemoveIfUnlocked(const std::string& path);
// True when something (a file, a folder) has the name `path`.
bool PathExists(const std::string& path);
bool IsFolder(const std::string& path);
// Makes the folder `path` (its parent must exist); false when it could not.
bool MakeFolder(const std::string& path);
// True only when nothing has the name `path` (an error other than "missing" is false).
bool IsMissing(const std::string& path);
// Where a symbolic link `path` points in the end; `path` itself when it is no link.
std::string LinkTarget(const std::string& path);
// Gives the open file `fd` the access rights of the file `path` when that exists; false
// when they could not be set.
bool CopyRightsOf(const std::string& path, int fd);
// True when this process may write to the file or folder `path`.
bool IsWritable(const std::string& path);
// Lets everyone who may read the file `path` also run it (a downloaded program).
void MakeRunnable(const std::string& path);
// True when this process may read the file `path`.
bool IsReadable(const std::string& path);
// The size of the file `path` in bytes; false when it could not be read.
bool FileSize(const std::string& path, uint64_t& size);

struct FileFacts {
    std::string name;
    int64_t modifiedNs = 0;  // since the epoch
    uint64_t size = 0;
};
// The regular files in `dir` (not below it; no links, no folders); `stop` as for NamesIn.
std::vector<FileFacts> RegularFilesIn(const std::string& dir,
                                      const std::function<bool()>& stop = {});

// What tells one state of a file from another without reading it: the file itself (its
// device and number) and its size and last change. A rename keeps all four; a file
// written anew in place keeps the first two only.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t file = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};
bool IdentityOf(int fd, FileIdentity& identity);
bool IdentityOf(const std::string& path, FileIdentity& identity);

// True for an existing folder that this process may make files in.
bool IsWritableFolder(const std::string& path);

}  // namespace fileops
