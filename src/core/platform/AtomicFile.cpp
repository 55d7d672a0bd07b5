#include "platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <utility>

namespace {

constexpr const char kPartMark[] = ".part-";
constexpr size_t kPartMarkLength = sizeof(kPartMark) - 1;
constexpr size_t kSuffixLength = 6;
constexpr size_t kHiddenSuffixLength = 12;

// The temporary files this process has open, for DiscardAllOpen.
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

// Beside the target, so that the final rename never crosses a file system. A name at the
// length limit cannot take a suffix; it gets a short hidden name in the same folder.
std::string TempNameFor(const std::string& target) {
    auto slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string suffix = kPartMark + RandomSuffix(kSuffixLength);
    if (base.size() + suffix.size() <= NAME_MAX) return target + suffix;
    return dir + kPartMark + RandomSuffix(kHiddenSuffixLength);
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void SyncFolderOf(const std::string& path) {
    auto slash = path.rfind('/');
    const std::string dir =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

AtomicFile::AtomicFile(std::string target) : m_target(std::move(target)) {}

AtomicFile::~AtomicFile() {
    if (!m_committed) Discard();
}

bool AtomicFile::Open() {
    if (m_fd >= 0) return true;
    if (m_target.empty()) return false;
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = TempNameFor(m_target);
        // 0666 so that the finished file gets the same rights as any file the user makes.
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            flock(fd, LOCK_EX);
            m_fd = fd;
            m_temp = std::move(name);
            m_size = 0;
            std::lock_guard lock(g_openMutex);
            g_open.insert(m_temp);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool AtomicFile::Write(const char* data, size_t size) {
    if (m_fd < 0 || !WriteAll(m_fd, data, size)) return false;
    m_size += size;
    return true;
}

bool AtomicFile::Rewind() {
    if (m_fd < 0) return false;
    if (m_size == 0) return true;
    if (ftruncate(m_fd, 0) != 0 || lseek(m_fd, 0, SEEK_SET) != 0) return false;
    m_size = 0;
    return true;
}

bool AtomicFile::CopyFrom(const std::string& source) {
    int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = read(in, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (!Write(buffer, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    close(in);
    return ok;
}

bool AtomicFile::Commit(bool durable,
                        const std::function<bool(const std::string& temp)>& beforeRename) {
    if (m_fd < 0 || m_committed) return false;
    if (durable && fsync(m_fd) != 0) {
        Discard();
        return false;
    }
    int fd = std::exchange(m_fd, -1);
    if (close(fd) != 0 || (beforeRename && !beforeRename(m_temp)) ||
        std::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        Discard();
        return false;
    }
    Forget();
    m_committed = true;
    if (durable) SyncFolderOf(m_target);
    return true;
}

void AtomicFile::Discard() {
    if (m_fd >= 0) close(std::exchange(m_fd, -1));
    if (!m_temp.empty()) unlink(m_temp.c_str());
    Forget();
}

void AtomicFile::Forget() {
    std::lock_guard lock(g_openMutex);
    g_open.erase(m_temp);
}

void AtomicFile::DiscardAllOpen() {
    std::lock_guard lock(g_openMutex);
    for (const std::string& temp : g_open) unlink(temp.c_str());
    g_open.clear();
}

int AtomicFile::RemoveStaleFiles(const std::string& dir) {
    struct FolderCloser {
        void operator()(DIR* folder) const { closedir(folder); }
    };
    std::unique_ptr<DIR, FolderCloser> folder(opendir(dir.c_str()));
    if (!folder) return 0;
    const std::string base = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    int removed = 0;
    while (const dirent* entry = readdir(folder.get())) {
        const std::string name = entry->d_name;
        if (!IsTempName(name)) continue;
        const std::string path = base + name;
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st {};
        // A lock we get is a lock nobody holds: the writer is gone.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            unlink(path.c_str()) == 0)
            ++removed;
        close(fd);
    }
    return removed;
}
