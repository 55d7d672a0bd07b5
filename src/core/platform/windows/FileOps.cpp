#include "platform/FileOps.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "platform/windows/WideText.h"

namespace fileops {

namespace {

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// The C runtime's number for a system error, which callers report as the POSIX side does.
int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        default:
            return EIO;
    }
}

// The first 4 GiB stand for the whole file: the lock only marks the file as taken, and
// a range that reaches the end of the 64-bit offsets is refused by some implementations.
bool LockWhole(HANDLE file, DWORD flags) {
    OVERLAPPED from{};
    return LockFileEx(file, flags, 0, MAXDWORD, 0, &from) != 0;
}

// Every handle of ours lets others delete the file, so that DiscardAllOpen and the
// clean-up of stale files work while a writer still has it open, as they do elsewhere.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The search pattern for every name in the folder `dir`.
std::string EverythingIn(const std::string& dir) {
    if (dir.empty() || dir.back() == '/' || dir.back() == '\\') return dir + "*";
    return dir + "/*";
}

}  // namespace

std::FILE* OpenStream(const std::string& path, const char* mode) {
    return _wfopen(Utf8ToUtf16(path).c_str(), Utf8ToUtf16(mode).c_str());
}

int CreateLocked(const std::string& path, bool& exists) {
    HANDLE file = CreateFileW(Utf8ToUtf16(path).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        errno = ErrnoOf(error);
        return -1;
    }
    exists = false;
    // The system drops the lock when the process ends however it ends.
    LockWhole(file, LOCKFILE_EXCLUSIVE_LOCK);
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd < 0) CloseHandle(file);
    return fd;
}

int OpenForReading(const std::string& path) {
    // Like every handle of ours: the cache's thread reads a picture just saved, which the
    // user or the program may delete or rename meanwhile (the copy then keeps nothing).
    HANDLE file = CreateFileW(Utf8ToUtf16(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(GetLastError());
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (fd < 0) CloseHandle(file);
    return fd;
}

int OpenRegularForReading(const std::string& path, bool& regular, uint64_t& size) {
    regular = true;
    const int fd = OpenForReading(path);
    if (fd < 0) return -1;
    struct _stat64 st {};
    if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        regular = false;
        _close(fd);
        return -1;
    }
    size = static_cast<uint64_t>(st.st_size);
    return fd;
}

long long Read(int fd, char* buffer, size_t size) {
    const unsigned int chunk = size > INT_MAX ? INT_MAX : static_cast<unsigned int>(size);
    return _read(fd, buffer, chunk);
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const unsigned int chunk = size > INT_MAX ? INT_MAX : static_cast<unsigned int>(size);
        const int n = _write(fd, data, chunk);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

long long CopyRest(int from, int to) { return CopyThroughBuffer(from, to, 0); }

bool Truncate(int fd) { return _chsize_s(fd, 0) == 0 && _lseeki64(fd, 0, SEEK_SET) == 0; }

bool Flush(int fd) { return FlushFileBuffers(HandleOf(fd)) != 0; }

bool Close(int fd) { return _close(fd) == 0; }

// Write-through: the rename is on the disk when the call returns, which is what the
// folder flush does elsewhere.
bool Replace(const std::string& from, const std::string& to) {
    return MoveFileExW(Utf8ToUtf16(from).c_str(), Utf8ToUtf16(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool Remove(const std::string& path) { return DeleteFileW(Utf8ToUtf16(path).c_str()) != 0; }

void FlushFolderOf(const std::string&) {}

std::vector<std::string> NamesIn(const std::string& dir, const std::function<bool()>& stop) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(Utf8ToUtf16(EverythingIn(dir)).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (stop && stop()) break;
        names.push_back(Utf16ToUtf8(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

bool RemoveIfUnlocked(const std::string& path) {
    const std::wstring wide = Utf8ToUtf16(path);
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const DWORD notRegular = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    // A lock we get is a lock nobody holds: the writer is gone.
    const bool removed = GetFileInformationByHandle(file, &info) &&
                         (info.dwFileAttributes & notRegular) == 0 &&
                         LockWhole(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY) &&
                         DeleteFileW(wide.c_str()) != 0;
    CloseHandle(file);
    return removed;
}

bool PathExists(const std::string& path) {
    return GetFileAttributesW(Utf8ToUtf16(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Utf8ToUtf16(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool MakeFolder(const std::string& path) {
    return CreateDirectoryW(Utf8ToUtf16(path).c_str(), nullptr) != 0;
}

bool IsMissing(const std::string& path) {
    if (GetFileAttributesW(Utf8ToUtf16(path).c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Links to files need rights few users have on Windows; a settings file is not one.
std::string LinkTarget(const std::string& path) { return path; }

// A new file takes its folder's rights there, as the old one did.
bool CopyRightsOf(const std::string&, int) { return true; }

// The read-only mark is what Windows keeps of a file's rights for a program to see.
bool IsWritable(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Utf8ToUtf16(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           ((attributes & FILE_ATTRIBUTE_DIRECTORY) || !(attributes & FILE_ATTRIBUTE_READONLY));
}

// Any file named .exe runs on Windows.
void MakeRunnable(const std::string&) {}

bool IsReadable(const std::string& path) { return _waccess(Utf8ToUtf16(path).c_str(), 4) == 0; }

bool IdentityOf(int fd, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(HandleOf(fd), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    identity.device = info.dwVolumeSerialNumber;
    identity.file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // 100-nanosecond steps; only compared, never turned into a date.
    identity.modifiedNs = ((static_cast<int64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                           info.ftLastWriteTime.dwLowDateTime) *
                          100;
    return true;
}

bool IdentityOf(const std::string& path, FileIdentity& identity) {
    const int fd = OpenForReading(path);
    if (fd < 0) return false;
    const bool known = IdentityOf(fd, identity);
    Close(fd);
    return known;
}

bool FileSize(const std::string& path, uint64_t& size) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(Utf8ToUtf16(path).c_str(), GetFileExInfoStandard, &data))
        return false;
    size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

std::vector<FileFacts> RegularFilesIn(const std::string& dir, const std::function<bool()>& stop) {
    std::vector<FileFacts> files;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(Utf8ToUtf16(EverythingIn(dir)).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return files;
    // 100-nanosecond steps since 1601.
    constexpr int64_t kEpochSteps = 116444736000000000LL;
    do {
        if (stop && stop()) break;
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        const int64_t steps = (static_cast<int64_t>(found.ftLastWriteTime.dwHighDateTime) << 32) |
                              found.ftLastWriteTime.dwLowDateTime;
        const uint64_t size =
            (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        files.push_back({Utf16ToUtf8(found.cFileName), (steps - kEpochSteps) * 100, size});
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return files;
}

// Windows has no quick question for the right to make files; a folder that refuses one
// shows up with the first picture's error.
bool IsWritableFolder(const std::string& path) { return !path.empty() && IsFolder(path); }

}  // namespace fileops
