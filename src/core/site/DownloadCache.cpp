#include "site/DownloadCache.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/FileOps.h"
#include "platform/Processes.h"
#include "platform/ProgramFiles.h"
#include "platform/Utf8Path.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kKeyBytes = crypto_generichash_BYTES;

bool IsEntryName(const std::string& name) {
    return name.size() == kKeyBytes * 2 && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

struct Entry {
    std::string name;
    int64_t modifiedNs;
    uint64_t size;
};

bool Older(const Entry& a, const Entry& b) { return a.modifiedNs < b.modifiedNs; }

// A full cache holds tens of thousands of entries and is read at the first miss of every
// process. Stops early (false) once `quitting` says so.
bool ScanEntries(const std::string& dir, std::vector<Entry>& entries,
                 const std::atomic<bool>& quitting) {
    for (fileops::FileFacts& file : fileops::RegularFilesIn(dir)) {
        if (quitting) return false;
        if (IsEntryName(file.name))
            entries.push_back({std::move(file.name), file.modifiedNs, file.size});
    }
    return true;
}

}  // namespace

DownloadCache& DownloadCache::Instance() {
    static DownloadCache cache;
    return cache;
}

DownloadCache::~DownloadCache() {
    {
        std::lock_guard notes(m_notesMutex);
        m_ending = true;
        m_quitting = true;
    }
    m_notesChanged.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void DownloadCache::Configure(const std::string& dir, uint64_t maxBytes) {
    // The notes of the old folder go to the old folder's index first.
    WaitIdle();
    std::lock_guard index(m_indexMutex);
    std::lock_guard lock(m_mutex);
    m_dir = dir;
    if (!m_dir.empty() && m_dir.back() != '/') m_dir += '/';
    m_maxBytes = maxBytes;
    m_indexedDir.clear();
    m_sweptDir.clear();
    m_warmedDir.clear();
}

void DownloadCache::WaitIdle() {
    std::unique_lock notes(m_notesMutex);
    m_notesChanged.wait(notes, [&] { return m_ending || (m_notes.empty() && !m_busy); });
}

void DownloadCache::Hand(Note note) {
    {
        std::lock_guard notes(m_notesMutex);
        if (m_ending) return;
        m_notes.push_back(std::move(note));
        if (!m_thread.joinable()) m_thread = std::thread([this] { Maintain(); });
    }
    m_notesChanged.notify_all();
}

void DownloadCache::Maintain() {
    // On a busy machine the bookkeeping must not take the processor from the downloads it
    // serves (what it has not done at the end, the next process does). A lower share, not
    // only idle time: the thread holds the folder's locks while it reads the folder, and a
    // download that creates its entry there would wait for it to be scheduled again.
    LowerThisThreadsPriority();
    for (;;) {
        std::deque<Note> taken;
        {
            std::unique_lock notes(m_notesMutex);
            m_notesChanged.wait(notes, [&] { return m_ending || !m_notes.empty(); });
            if (m_ending) return;  // what is left, the next process does
            taken.swap(m_notes);
            m_busy = true;
        }
        std::vector<std::string> victims;
        {
            std::lock_guard index(m_indexMutex);
            for (const Note& note : taken) ApplyLocked(note, victims);
            // An entry evicted and then stored again within the same notes stays.
            victims.erase(std::remove_if(victims.begin(), victims.end(),
                                         [&](const std::string& victim) {
                                             return m_entries.count(victim.substr(
                                                        victim.size() - kKeyBytes * 2)) != 0;
                                         }),
                          victims.end());
        }
        // Gone already (another program's eviction): it has left the index all the same.
        for (const std::string& victim : victims) {
            if (m_quitting) break;
            fileops::Remove(victim);
        }
        {
            std::lock_guard notes(m_notesMutex);
            m_busy = false;
        }
        m_notesChanged.notify_all();
    }
}

void DownloadCache::ApplyLocked(const Note& note, std::vector<std::string>& victims) {
    if (m_sweptDir != note.dir) {
        // Before the index is read, so that what a killed run left neither stays nor counts.
        AtomicFile::RemoveStaleFiles(note.dir);
        m_sweptDir = note.dir;
    }
    if (m_indexedDir != note.dir) {
        // A hit needs no index of its own; the next store reads the folder with its time.
        if (!note.stored && !note.warm) return;
        if (!LoadIndexLocked(note.dir)) return;
    }
    if (note.warm) return;
    if (!note.stored) {
        auto found = m_entries.find(note.key);
        if (found != m_entries.end()) TouchLocked(found->first, found->second.size);
        return;
    }
    TouchLocked(note.key, note.size);
    uint64_t maxBytes;
    {
        std::lock_guard lock(m_mutex);
        maxBytes = m_maxBytes;
    }
    if (m_total > maxBytes) EvictLocked(note.dir, note.key, maxBytes, victims);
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
    const std::string dir = Dir();
    const std::string key = KeyOf(address);
    const std::string entry = dir + key;
    if (!fileops::IsReadable(entry)) return false;
    AtomicFile target(path);
    // An entry evicted between the two steps only turns the hit into a miss: an open
    // file stays readable after unlink, and a failed open reads nothing.
    if (!target.Open() || !target.CopyFrom(entry) || !target.Commit()) return false;
    // Touched so that eviction by age removes what was used least recently, also in the
    // next process, which orders its index by these times.
    fileops::Touch(entry);
    Hand(Note{dir, key, 0, false});
    return true;
}

void DownloadCache::Store(const std::string& address, const std::string& file) {
    std::unique_ptr<AtomicFile> entry = StartEntry(address);
    if (entry && entry->CopyFrom(file)) Keep(address, *entry);
}

std::unique_ptr<AtomicFile> DownloadCache::StartEntry(const std::string& address) {
    const std::string dir = Dir();
    std::error_code ec;
    fs::create_directories(Utf8Path(dir), ec);
    if (ec) return nullptr;
    auto entry = std::make_unique<AtomicFile>(dir + KeyOf(address));
    if (!entry->Open()) return nullptr;
    bool first = false;
    {
        std::lock_guard lock(m_mutex);
        first = m_warmedDir != dir;
        m_warmedDir = dir;
    }
    // Read while this picture arrives, so that a short run is not over before its first
    // store has had the index it evicts by.
    if (first) Hand(Note{dir, {}, 0, false, true});
    return entry;
}

void DownloadCache::Keep(const std::string& address, AtomicFile& entry) {
    const uint64_t size = entry.Size();
    {
        std::lock_guard lock(m_mutex);
        if (size > m_maxBytes) return;  // would only push out everything else
    }
    if (!entry.Commit()) return;
    Hand(Note{Dir(), KeyOf(address), size, true});
}

bool DownloadCache::LoadIndexLocked(const std::string& dir) {
    std::vector<Entry> entries;
    if (!ScanEntries(dir, entries, m_quitting)) return false;
    std::sort(entries.begin(), entries.end(), Older);
    m_entries.clear();
    m_byUse.clear();
    m_total = 0;
    for (const Entry& e : entries) TouchLocked(e.name, e.size);
    m_indexedDir = dir;
    return true;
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

void DownloadCache::EvictLocked(const std::string& dir, const std::string& keep, uint64_t maxBytes,
                                std::vector<std::string>& victims) {
    for (auto it = m_byUse.begin(); it != m_byUse.end() && m_total > maxBytes;) {
        if (it->second == keep) {
            ++it;
            continue;
        }
        victims.push_back(dir + it->second);
        auto entry = m_entries.find(it->second);
        m_total -= entry->second.size;
        m_entries.erase(entry);
        it = m_byUse.erase(it);
    }
}
