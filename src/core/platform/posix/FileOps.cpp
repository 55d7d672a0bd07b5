/*
 * Wraps the POSIX file calls behind plain results, mostly a bool or a descriptor, and leaves the
 * handling of failures to the caller. CreateLocked and RemoveIfUnlocked work as a pair: a writer
 * holds a lock on its file for as long as it has it open, and a sweep removes only files whose
 * lock it can take. Descriptors opened here are close-on-exec, so a program started later does not
 * keep a file or its lock alive.
 */
#include "platform/FileOps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fileops {

std::FILE* OpenStream(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

int CreateLocked(const std::string& path, bool& exists) {
    // 0666 so that the finished file gets the same rights as any file the user makes.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Set only when the name is taken, which another name can cure; a missing folder or a full
    // disk leaves it false.
    exists = fd < 0 && errno == EEXIST;
    if (fd < 0) return fd;
    // The system drops the lock when the process ends however it ends.
    flock(fd, LOCK_EX);
    // Another process's sweep may have locked and removed the new file before our lock:
    // the caller then tries another name, as for a name that is taken.
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_nlink == 0) {
        close(fd);
        exists = true;
        return -1;
    }
    return fd;
}

int OpenForReading(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }

int OpenRegularForReading(const std::string& path, bool& regular, uint64_t& size) {
    // Stays true when the open itself fails, so the caller can tell a file that cannot be opened
    // from something that is not a regular file.
    regular = true;
    // Without O_NONBLOCK the open of a pipe would wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        regular = false;
        close(fd);
        return -1;
    }
    size = static_cast<uint64_t>(st.st_size);
    return fd;
}

long long Read(int fd, char* buffer, size_t size) {
    for (;;) {
        ssize_t n = read(fd, buffer, size);
        // A signal arrived before any data; the read is simply repeated. Zero is the end of the
        // file and -1 a real error.
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take less than it was given: after 60 of 100 bytes the loop goes on with the
        // remaining 40.
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

long long CopyRest(int from, int to) {
    long long total = 0;
#ifdef __linux__
    // In the kernel, without a pass through this process's memory.
    for (;;) {
        // Null offsets make the kernel use and advance both descriptors' own positions, so the
        // fallback can continue from there. One call asks for at most 1 GiB.
        const ssize_t n = copy_file_range(from, nullptr, to, nullptr, size_t{1} << 30, 0);
        if (n > 0) {
            total += n;
            continue;
        }
        if (n == 0) return total;
        if (errno == EINTR) continue;
        // Not between these two files (another file system, an old kernel): the plain way,
        // from where the kernel stopped.
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
            errno != EPERM)
            return -1;
        break;
    }
#endif
    return CopyThroughBuffer(from, to, total);
}

// Cutting the file does not move the write position; without the seek the next write would land at
// the old offset and leave a gap of zeros before it.
bool Truncate(int fd) { return ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0; }

bool Flush(int fd) { return fsync(fd) == 0; }

bool Close(int fd) { return close(fd) == 0; }

// A rename puts the new file in place of an existing one in a single step, so readers find either
// the old or the new. It fails between file systems.
bool Replace(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool Remove(const std::string& path) { return unlink(path.c_str()) == 0; }

// A rename or a new name is recorded in the folder, not in the file, so flushing the file alone
// may not preserve it through a power loss. Done as far as possible: failures are not reported.
void FlushFolderOf(const std::string& path) {
    auto slash = path.rfind('/');
    // "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
    const std::string dir =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// The names include "." and ".." and come in no particular order. A folder that cannot be opened
// gives an empty list, and a stop gives the names read so far.
std::vector<std::string> NamesIn(const std::string& dir, const std::function<bool()>& stop) {
    struct FolderCloser {
        void operator()(DIR* folder) const { closedir(folder); }
    };
    std::vector<std::string> names;
    std::unique_ptr<DIR, FolderCloser> folder(opendir(dir.c_str()));
    if (!folder) return names;
    while (const dirent* entry = readdir(folder.get())) {
        if (stop && stop()) break;
        names.emplace_back(entry->d_name);
    }
    return names;
}

bool RemoveIfUnlocked(const std::string& path) {
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a pipe of that name from blocking
    // the open. The file is unlinked while the lock is held, so a creator waiting for that lock
    // then finds a link count of zero and picks another name.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    // A lock we get is a lock nobody holds: the writer is gone.
    const bool removed = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                         flock(fd, LOCK_EX | LOCK_NB) == 0 && unlink(path.c_str()) == 0;
    close(fd);
    return removed;
}

// Follows links, so a link whose target is gone counts as not existing.
bool PathExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

// Narrower than the opposite of PathExists: a path that cannot be looked up for want of rights is
// not reported as missing.
bool IsMissing(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

std::string LinkTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    // Resolves the whole chain of links to an absolute path in memory that must be freed here. A
    // dangling link fails and the path is returned as given.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string resolved(real);
    std::free(real);
    return resolved;
}

bool CopyRightsOf(const std::string& path, int fd) {
    struct stat old {};
    // With no old file there are no rights to carry over, which counts as success.
    if (::stat(path.c_str(), &old) != 0) return true;
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

bool IsWritable(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

void MakeRunnable(const std::string& path) {
    struct stat info {};
    // Each read bit moved down two places becomes the matching execute bit, so 0644 turns into
    // 0755 and 0640 into 0750: whoever may read the file may run it.
    if (::stat(path.c_str(), &info) != 0) return;
    ::chmod(path.c_str(), (info.st_mode & 07777) | ((info.st_mode & 0444) >> 2));
}

bool IsReadable(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

namespace {

// Fills the identity for a regular file only and otherwise leaves it untouched. Device and inode
// tell which file it is, size and time whether it has changed.
bool IdentityFrom(const struct stat& st, FileIdentity& identity) {
    if (!S_ISREG(st.st_mode)) return false;
    identity.device = static_cast<uint64_t>(st.st_dev);
    identity.file = static_cast<uint64_t>(st.st_ino);
    identity.size = static_cast<uint64_t>(st.st_size);
    identity.modifiedNs = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

}  // namespace

// Describes the file that is open, even if its path has since been given to another; the overload
// below describes whatever the path names now.
bool IdentityOf(int fd, FileIdentity& identity) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && IdentityFrom(st, identity);
}

bool IdentityOf(const std::string& path, FileIdentity& identity) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && IdentityFrom(st, identity);
}

bool FileSize(const std::string& path, uint64_t& size) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

// A full cache holds tens of thousands of entries: one stat each, relative to the open
// folder.
std::vector<FileFacts> RegularFilesIn(const std::string& dir, const std::function<bool()>& stop) {
    std::vector<FileFacts> files;
    DIR* folder = opendir(dir.c_str());
    if (!folder) return files;
    // This descriptor belongs to the folder stream and is closed with it, so it gets no close of
    // its own.
    const int fd = dirfd(folder);
    while (const dirent* item = readdir(folder)) {
        if (stop && stop()) break;
        // Some file systems do not report the type here; those entries go on to the stat below,
        // which decides.
        if (item->d_type != DT_REG && item->d_type != DT_UNKNOWN) continue;
        struct stat st;
        if (fstatat(fd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        const int64_t modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                                 static_cast<int64_t>(st.st_mtim.tv_nsec);
        files.push_back({item->d_name, modified, static_cast<uint64_t>(st.st_size)});
    }
    closedir(folder);
    return files;
}

bool IsWritableFolder(const std::string& path) {
    struct stat st {};
    // Making a file in a folder takes the right to search it as well as to write to it, hence both
    // bits.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(path.c_str(), W_OK | X_OK) == 0;
}

}  // namespace fileops
