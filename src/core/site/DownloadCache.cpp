#include "site/DownloadCache.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/ProgramFiles.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kKeyBytes = crypto_generichash_BYTES;

bool IsEntryName(const std::string& name) {
    return name.size() == kKeyBytes * 2 && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

struct Entry {
    fs::path path;
    fs::file_time_type mtime;
    uint64_t size;
};

std::vector<Entry> ScanEntries(const std::string& dir) {
    std::vector<Entry> entries;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entryEc;
        if (!it->is_regular_file(entryEc) || !IsEntryName(it->path().filename().string())) continue;
        auto size = it->file_size(entryEc);
        if (entryEc) continue;
        auto mtime = it->last_write_time(entryEc);
        if (entryEc) continue;
        entries.push_back({it->path(), mtime, size});
    }
    return entries;
}

}  // namespace

DownloadCache& DownloadCache::Instance() {
    static DownloadCache cache;
    return cache;
}

void DownloadCache::Configure(const std::string& dir, uint64_t maxBytes) {
    std::lock_guard lock(m_mutex);
    m_dir = dir;
    if (!m_dir.empty() && m_dir.back() != '/') m_dir += '/';
    m_maxBytes = maxBytes;
    m_indexedDir.clear();
}

std::string DownloadCache::Dir() const {
    std::lock_guard lock(m_mutex);
    if (!m_dir.empty()) return m_dir;
    return CurrentProgramFiles().cacheDir;
}

std::string DownloadCache::KeyOf(const std::string& address) {
    unsigned char hash[kKeyBytes];
    crypto_generichash(hash, sizeof(hash), reinterpret_cast<const unsigned char*>(address.data()),
                       address.size(), nullptr, 0);
    char hex[kKeyBytes * 2 + 1];
    sodium_bin2hex(hex, sizeof(hex), hash, sizeof(hash));
    return hex;
}

bool DownloadCache::Fetch(const std::string& address, const std::string& path) {
    std::string entry = Dir() + KeyOf(address);
    if (access(entry.c_str(), R_OK) != 0) return false;
    AtomicFile target(path);
    // An entry evicted between the two steps only turns the hit into a miss: an open
    // file stays readable after unlink, and a failed open reads nothing.
    if (!target.Open() || !target.CopyFrom(entry) || !target.Commit()) return false;
    // Touched so that eviction by age removes what was used least recently, also in the
    // next process, which orders its index by these times.
    utimensat(AT_FDCWD, entry.c_str(), nullptr, 0);
    std::lock_guard lock(m_mutex);
    auto found = m_entries.find(KeyOf(address));
    if (found != m_entries.end()) TouchLocked(found->first, found->second.size);
    return true;
}

void DownloadCache::Store(const std::string& address, const std::string& file) {
    std::string dir = Dir();
    std::string key = KeyOf(address);
    std::error_code ec;
    uint64_t size = fs::file_size(file, ec);
    if (ec) return;
    {
        std::lock_guard lock(m_mutex);
        if (size > m_maxBytes) return;  // would only push out everything else
    }
    fs::create_directories(dir, ec);
    if (ec) return;
    AtomicFile entry(dir + key);
    if (!entry.Open() || !entry.CopyFrom(file) || !entry.Commit()) return;

    std::lock_guard lock(m_mutex);
    if (m_indexedDir != dir) LoadIndexLocked(dir);
    TouchLocked(key, size);
    if (m_total > m_maxBytes) EvictLocked(dir, key);
}

void DownloadCache::LoadIndexLocked(const std::string& dir) {
    auto entries = ScanEntries(dir);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.mtime < b.mtime; });
    m_entries.clear();
    m_byUse.clear();
    m_total = 0;
    for (const Entry& e : entries) TouchLocked(e.path.filename().string(), e.size);
    m_indexedDir = dir;
}

void DownloadCache::TouchLocked(const std::string& key, uint64_t size) {
    auto [it, added] = m_entries.try_emplace(key);
    if (!added) {
        m_byUse.erase(it->second.use);
        m_total -= it->second.size;
    }
    it->second.size = size;
    it->second.use = m_nextUse++;
    m_byUse.emplace(it->second.use, key);
    m_total += size;
}

void DownloadCache::EvictLocked(const std::string& dir, const std::string& keep) {
    for (auto it = m_byUse.begin(); it != m_byUse.end() && m_total > m_maxBytes;) {
        if (it->second == keep) {
            ++it;
            continue;
        }
        std::error_code ec;
        fs::remove(dir + it->second, ec);  // gone already: it leaves the index all the same
        auto entry = m_entries.find(it->second);
        m_total -= entry->second.size;
        m_entries.erase(entry);
        it = m_byUse.erase(it);
    }
}
