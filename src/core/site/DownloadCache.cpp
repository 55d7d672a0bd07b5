#include "site/DownloadCache.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/FileOps.h"
#include "platform/Processes.h"
#include "platform/ProgramFiles.h"
#include "platform/Utf8Path.h"
#include "site/CacheJournal.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kKeyBytes = crypto_generichash_BYTES;

struct Entry {
    std::string name;
    int64_t modifiedNs;
    uint64_t size;
};

bool Older(const Entry& a, const Entry& b) { return a.modifiedNs < b.modifiedNs; }

uint64_t SizeOf(const std::string& path) {
    std::error_code ec;
    const uint64_t size = fs::file_size(Utf8Path(path), ec);
    return ec ? 0 : size;
}

// Journal lines beyond those of the entries before the journal is written anew: a full
// cache's journal then stays within a few megabytes however many runs used it.
constexpr size_t kSpareJournalLines = 4096;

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
            std::string journal;
            for (const Note& note : taken) ApplyLocked(note, victims, journal);
            if (!journal.empty() && !m_indexedDir.empty() &&
                cachejournal::Append(m_indexedDir + cachejournal::kFileName, journal))
                m_journalLines +=
                    static_cast<size_t>(std::count(journal.begin(), journal.end(), '\n'));
            if (!m_indexedDir.empty()) CompactJournalLocked(m_indexedDir);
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

void DownloadCache::ApplyLocked(const Note& note, std::vector<std::string>& victims,
                                std::string& journal) {
    uint64_t maxBytes;
    {
        std::lock_guard lock(m_mutex);
        maxBytes = m_maxBytes;
    }
    if (m_indexedDir != note.dir) {
        // The lines gathered so far belong to the folder read before.
        if (!journal.empty() && !m_indexedDir.empty())
            cachejournal::Append(m_indexedDir + cachejournal::kFileName, journal);
        journal.clear();
        if (!LoadIndexLocked(note.dir)) return;
        // What earlier runs left beyond the limit (they do not wait for their evictions).
        EvictLocked(note.dir, maxBytes, victims);
    }
    if (note.warm) return;
    TouchLocked(note.key, note.size);
    cachejournal::AddLine(journal, note.key, note.size);
    if (note.stored) EvictLocked(note.dir, maxBytes, victims, note.key);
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

bool DownloadCache::Fetch(const std::string& address, const std::string& path, uint64_t* size) {
    const std::string dir = Dir();
    const std::string key = KeyOf(address);
    const std::string entry = dir + key;
    if (!fileops::IsReadable(entry)) return false;
    AtomicFile target(path);
    // An entry evicted between the two steps only turns the hit into a miss: an open
    // file stays readable after unlink, and a failed open reads nothing.
    if (!target.Open() || !target.CopyFrom(entry) || !target.Commit()) return false;
    if (size) *size = target.Size();
    // The journal keeps the use, so that eviction by age removes what was used least
    // recently, also in the next process.
    Hand(Note{dir, key, target.Size(), false});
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
    m_entries.clear();
    m_byUse.clear();
    m_total = 0;
    m_heldBytes = 0;
    m_journalLines = 0;
    m_indexedDir.clear();
    // One listing of the names: the sweep first, so that what a killed run left neither
    // stays nor counts; then the entries, which decide what the journal's lines are worth.
    std::unordered_set<std::string> present;
    for (std::string& name : fileops::NamesIn(dir)) {
        if (m_quitting) return false;
        if (cachejournal::IsKey(name)) {
            present.insert(std::move(name));
        } else if (AtomicFile::IsTemporaryName(name) && !fileops::RemoveIfUnlocked(dir + name)) {
            m_heldBytes += SizeOf(dir + name);
        }
    }
    size_t lines = 0;
    const bool journaled = cachejournal::Read(
        dir + cachejournal::kFileName,
        [&](const std::string& key, uint64_t size) {
            if (present.count(key)) TouchLocked(key, size);
        },
        lines);
    if (!journaled) {
        if (!ScanIndexLocked(dir)) return false;
        m_indexedDir = dir;
        if (!m_entries.empty()) WriteJournalLocked(dir);
        return true;
    }
    m_journalLines = lines;
    // Entries without a line (their run was killed before its journal was written): the
    // newest, most likely, and a stat each tells their size.
    for (const std::string& name : present) {
        if (m_quitting) return false;
        if (!m_entries.count(name)) TouchLocked(name, SizeOf(dir + name));
    }
    m_indexedDir = dir;
    return true;
}

bool DownloadCache::ScanIndexLocked(const std::string& dir) {
    std::vector<Entry> entries;
    for (fileops::FileFacts& file : fileops::RegularFilesIn(dir)) {
        if (m_quitting) return false;
        if (cachejournal::IsKey(file.name))
            entries.push_back({std::move(file.name), file.modifiedNs, file.size});
    }
    std::sort(entries.begin(), entries.end(), Older);
    for (const Entry& e : entries) TouchLocked(e.name, e.size);
    return true;
}

void DownloadCache::CompactJournalLocked(const std::string& dir) {
    if (m_journalLines > m_entries.size() * 2 + kSpareJournalLines) WriteJournalLocked(dir);
}

void DownloadCache::WriteJournalLocked(const std::string& dir) {
    std::string text;
    text.reserve(m_entries.size() * 80);
    for (const auto& [use, key] : m_byUse) cachejournal::AddLine(text, key, m_entries[key].size);
    // A line that another process appends meanwhile is lost: its entry is read as new.
    if (cachejournal::Replace(dir + cachejournal::kFileName, text))
        m_journalLines = m_entries.size();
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

void DownloadCache::EvictLocked(const std::string& dir, uint64_t maxBytes,
                                std::vector<std::string>& victims, const std::string& keep) {
    for (auto it = m_byUse.begin(); it != m_byUse.end() && m_total + m_heldBytes > maxBytes;) {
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
