#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class AtomicFile;

// Cache mode's own bounded disk cache: one file per address, named by a hash of the
// address, in one folder. Entries are never revalidated (pictures at one address do not
// change); the least recently used go first when the folder passes its limit. Safe to use
// from several threads; entries appear and disappear by rename and unlink only, so a
// reader never sees half an entry.
class DownloadCache {
public:
    static DownloadCache& Instance();

    // An empty folder means the program's cache folder (ProgramFiles), followed as AppDir
    // changes.
    void Configure(const std::string& dir, uint64_t maxBytes);
    std::string Dir() const;

    // Copies the entry of `address` over `path` (through a temporary file); false on a
    // miss or when the copy fails, in which case `path` is unchanged.
    bool Fetch(const std::string& address, const std::string& path);

    // Keeps a copy of the complete download `file` as the entry of `address`, then evicts
    // the oldest entries beyond the limit. Failures only mean the entry is not kept.
    void Store(const std::string& address, const std::string& file);

    // The same in two steps, for a download that writes its entry while it arrives rather
    // than copying the finished file: the entry's file, open (null when the folder does
    // not take it), then, once it holds the whole picture, its place in the cache.
    std::unique_ptr<AtomicFile> StartEntry(const std::string& address);
    void Keep(const std::string& address, AtomicFile& entry);

    static std::string KeyOf(const std::string& address);

private:
    DownloadCache() = default;
    // The index of `dir`, read from the folder once (oldest first by modification time).
    void LoadIndexLocked(const std::string& dir);
    void TouchLocked(const std::string& key, uint64_t size);
    void EvictLocked(const std::string& dir, const std::string& keep);

    mutable std::mutex m_mutex;
    std::string m_dir;
    uint64_t m_maxBytes = 512ull << 20;

    // What the folder holds as far as this process knows, so that a store costs
    // O(log n) instead of a scan of the whole folder. Entries another process adds are
    // not seen until the index is read again (a new folder or limit); entries it removes
    // only fail to be removed once more.
    struct Indexed {
        uint64_t size = 0;
        uint64_t use = 0;  // position in m_byUse
    };
    std::string m_indexedDir;  // empty: not read yet
    std::unordered_map<std::string, Indexed> m_entries;
    std::map<uint64_t, std::string> m_byUse;  // least recently used first
    uint64_t m_nextUse = 0;
    uint64_t m_total = 0;
};
