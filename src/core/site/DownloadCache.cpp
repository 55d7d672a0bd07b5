#include "site/DownloadCache.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/FileOps.h"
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

// The entries under way, so that the sweep of a killed run's leftovers does not list the
// whole cache.
constexpr char kPartialFolder[] = "partial/";

// Sweeps the temporary files that killed runs left among the entries under way, with the
// lock test of the album folders; true when it removed any. The bytes of those that a
// transfer still holds are added to `held`.
bool SweepPartial(const std::string& dir, uint64_t& held) {
    bool killed = false;
    const std::string partial = dir + kPartialFolder;
    for (const std::string& name : fileops::NamesIn(partial)) {
        if (!AtomicFile::IsTemporaryName(name)) continue;
        if (fileops::RemoveIfUnlocked(partial + name))
            killed = true;
        else
            held += SizeOf(partial + name);
    }
    return killed;
}

// How long the thread gathers notes before it applies them together.
constexpr auto kGatherTime = std::chrono::milliseconds(50);

// How often a long reading of the index, or a long eviction, stops to make the copies
// handed over meanwhile.
constexpr auto kStepCopyInterval = std::chrono::milliseconds(5);

// Saved pictures waiting for their copy into the cache. Past that the thread has fallen
// behind (a machine busy elsewhere): the download makes its copy itself rather than let
// the waiting list grow with the run.
constexpr size_t kMaxWaitingCopies = 1024;

// Journal lines beyond those of the entries before the journal is written anew: a full
// cache's journal then stays within a few megabytes however many runs used it.
constexpr size_t kSpareJournalLines = 4096;

}  // namespace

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
    m_killedDir.clear();
}

void DownloadCache::WaitIdle() {
    std::unique_lock notes(m_notesMutex);
    ++m_waiting;
    m_notesChanged.notify_all();  // ends the gathering
    m_notesChanged.wait(
        notes, [&] { return m_ending || (m_notes.empty() && m_copies.empty() && !m_busy); });
    --m_waiting;
}

void DownloadCache::Hand(Note note) {
    bool first = false;
    {
        std::lock_guard notes(m_notesMutex);
        if (m_ending) return;
        first = m_notes.empty();
        if (first) m_gatherEnd = std::chrono::steady_clock::now() + kGatherTime;
        m_notes.push_back(std::move(note));
        StartThreadLocked();
    }
    // The thread wakes for the first note; the others it finds when its gathering ends.
    if (first) m_notesChanged.notify_all();
}

void DownloadCache::StartThreadLocked() {
    if (!m_thread.joinable()) m_thread = std::thread([this] { Maintain(); });
}

void DownloadCache::Maintain() {
    // The thread keeps the system's normal share of the processor: it makes the copies
    // that become the cache's entries, and at a lower share a busy machine left half of a
    // short run's pictures uncopied when the process ended (measured at nice 10).
    for (;;) {
        std::deque<Note> taken;
        bool ending = false;
        {
            std::unique_lock notes(m_notesMutex);
            for (;;) {
                m_notesChanged.wait(
                    notes, [&] { return m_ending || !m_notes.empty() || !m_copies.empty(); });
                // Copies are made as they come, so that few are left undone at the end;
                // stores and hits are gathered, so that the journal gets one write, and the
                // index one pass, for many, but no longer than the gathering lasts: a run
                // that saves pictures without a pause still keeps its cache within bounds.
                const bool due =
                    m_ending ||
                    (!m_notes.empty() &&
                     (m_waiting > 0 || std::chrono::steady_clock::now() >= m_gatherEnd));
                if (!due && MakeCopies(notes)) continue;
                if (due || m_notes.empty()) break;
                if (!m_notesChanged.wait_until(notes, m_gatherEnd, [&] {
                        return m_ending || m_waiting > 0 || !m_copies.empty();
                    }))
                    break;
            }
            taken.swap(m_notes);
            ending = m_ending;
            m_busy = !ending;
        }
        if (ending) {
            // The index and the evictions the next process does; it learns of this
            // process's last entries from their lines, one write.
            JournalOnly(taken.begin(), taken.end());
            return;
        }
        {
            std::vector<Victim> victims;
            std::lock_guard index(m_indexMutex);
            std::string journal;
            for (auto note = taken.begin(); note != taken.end(); ++note) {
                if (ApplyLocked(*note, victims, journal)) continue;
                // The end of the process cut the index's reading short: the notes left
                // still go into the journal, so that the next process knows their entries.
                JournalOnly(note, taken.end());
                break;
            }
            if (!m_indexedDir.empty()) {
                RemoveLocked(victims, journal);
                if (!journal.empty() &&
                    cachejournal::Append(m_indexedDir + cachejournal::kFileName, journal))
                    m_journalLines +=
                        static_cast<size_t>(std::count(journal.begin(), journal.end(), '\n'));
                CompactJournalLocked(m_indexedDir);
            }
        }
        {
            std::lock_guard notes(m_notesMutex);
            m_busy = false;
        }
        m_notesChanged.notify_all();
    }
}

bool DownloadCache::MakeCopies(std::unique_lock<std::mutex>& notes) {
    if (m_copies.empty() || m_ending) return false;
    std::deque<Copy> copies;
    copies.swap(m_copies);
    m_busy = true;
    notes.unlock();
    std::deque<Note> made;
    {
        std::lock_guard index(m_indexMutex);
        made = MakeTakenLocked(copies);
    }
    notes.lock();
    m_busy = false;
    HandMadeLocked(made);
    // WaitIdle may be waiting for exactly these copies.
    if (m_notes.empty() && m_copies.empty()) m_notesChanged.notify_all();
    return true;
}

std::deque<DownloadCache::Note> DownloadCache::MakeTakenLocked(const std::deque<Copy>& copies) {
    // A run too short for the index still sweeps what killed runs left, at its first copy;
    // the index, read later, learns from it that the folder was a killed run's.
    for (const Copy& copy : copies) {
        if (m_sweptDir == copy.dir) continue;
        uint64_t held = 0;
        if (SweepPartial(copy.dir, held)) m_killedDir = copy.dir;
        m_sweptDir = copy.dir;
    }
    std::deque<Note> made;
    for (const Copy& copy : copies) {
        if (m_quitting) break;
        if (m_beforeCopy) m_beforeCopy(copy.source);
        if (MakeEntryLocked(copy)) made.push_back(Note{copy.dir, copy.key, copy.saved.size, true});
    }
    return made;
}

bool DownloadCache::MakeEntryLocked(const Copy& copy) {
    MakeRoomLocked(copy.dir, copy.saved.size);
    if (!MakeEntry(copy)) return false;
    // Counted at once, so that the room of the next entry counts this one; its note, applied
    // later, only marks the use.
    if (m_indexedDir == copy.dir)
        if (const auto key = ToIndexKey(copy.key)) TouchLocked(*key, copy.saved.size);
    return true;
}

void DownloadCache::MakeRoomLocked(const std::string& dir, uint64_t size) {
    uint64_t maxBytes;
    {
        std::lock_guard lock(m_mutex);
        maxBytes = m_maxBytes;
    }
    if (m_indexedDir != dir || size > maxBytes || m_total + m_heldBytes + size <= maxBytes) return;
    std::vector<Victim> victims;
    EvictLocked(maxBytes - size, victims);
    std::string journal;
    for (const Victim& victim : victims) {
        const std::string_view name = NameOf(victim.key);
        const std::string path = m_indexedDir + std::string(name);
        if (fileops::Remove(path) || fileops::IsMissing(path))
            cachejournal::AddLine(journal, name, cachejournal::kRemoved);
    }
    if (!journal.empty() && cachejournal::Append(m_indexedDir + cachejournal::kFileName, journal))
        m_journalLines += victims.size();
}

void DownloadCache::HandMadeLocked(std::deque<Note>& made) {
    if (!made.empty() && m_notes.empty())
        m_gatherEnd = std::chrono::steady_clock::now() + kGatherTime;
    for (Note& note : made) m_notes.push_back(std::move(note));
}

bool DownloadCache::CopyBetweenStepsLocked() {
    if (m_quitting) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now < m_nextStepCopies) return false;
    m_nextStepCopies = now + kStepCopyInterval;
    std::deque<Copy> copies;
    {
        std::lock_guard notes(m_notesMutex);
        if (m_ending) return true;
        copies.swap(m_copies);
    }
    if (copies.empty()) return false;
    std::deque<Note> made = MakeTakenLocked(copies);
    std::lock_guard notes(m_notesMutex);
    HandMadeLocked(made);
    return m_quitting;
}

bool DownloadCache::MakeEntry(const Copy& copy) const {
    {
        std::lock_guard lock(m_mutex);
        if (copy.saved.size > m_maxBytes) return false;  // would only push out everything else
    }
    if (copy.saved.size == 0) return false;  // no picture is empty
    const int source = fileops::OpenForReading(copy.source);
    if (source < 0) return false;
    // The file is checked before the copy and after it: one that was replaced or written
    // anew since the download saved it (the user's editor) is not that address's picture.
    fileops::FileIdentity now;
    auto unchanged = [&] { return fileops::IdentityOf(source, now) && now == copy.saved; };
    AtomicFile entry(copy.dir + copy.key, copy.dir + kPartialFolder);
    // The folders are made at the first entry, and again should they have gone since.
    auto open = [&] {
        if (entry.Open()) return true;
        std::error_code ec;
        fs::create_directories(Utf8Path(copy.dir + kPartialFolder), ec);
        return !ec && entry.Open();
    };
    const bool made = unchanged() && open() && entry.CopyFrom(source) &&
                      entry.Size() == copy.saved.size && unchanged() && entry.Commit();
    fileops::Close(source);
    return made;
}

void DownloadCache::JournalOnly(std::deque<Note>::const_iterator from,
                                std::deque<Note>::const_iterator to) {
    std::string journal;
    std::string dir;
    for (; from != to; ++from) {
        const Note& note = *from;
        if (note.dir != dir && !journal.empty()) {
            cachejournal::Append(dir + cachejournal::kFileName, journal);
            journal.clear();
        }
        dir = note.dir;
        cachejournal::AddLine(journal, note.key, note.size);
    }
    if (!journal.empty()) cachejournal::Append(dir + cachejournal::kFileName, journal);
}

void DownloadCache::RemoveLocked(const std::vector<Victim>& victims, std::string& journal) {
    uint64_t maxBytes;
    {
        std::lock_guard lock(m_mutex);
        maxBytes = m_maxBytes;
    }
    uint64_t pending = 0;
    for (const Victim& victim : victims) pending += victim.size;
    for (const Victim& victim : victims) {
        CopyBetweenStepsLocked();
        // An entry evicted and then stored again within the same notes stays.
        if (m_entries.count(victim.key)) continue;
        // At the end of the process the next one evicts, unless that leaves the folder far
        // beyond its limit: runs too short to evict would otherwise let it grow without end.
        if (m_quitting && pending <= maxBytes / 8) break;
        const std::string_view name = NameOf(victim.key);
        const std::string path = m_indexedDir + std::string(name);
        // Gone already (another program's eviction): it has left the index all the same.
        if (fileops::Remove(path) || fileops::IsMissing(path))
            cachejournal::AddLine(journal, name, cachejournal::kRemoved);
        pending -= victim.size;
    }
}

bool DownloadCache::ApplyLocked(const Note& note, std::vector<Victim>& victims,
                                std::string& journal) {
    uint64_t maxBytes;
    {
        std::lock_guard lock(m_mutex);
        maxBytes = m_maxBytes;
    }
    if (m_indexedDir != note.dir) {
        // The notes gathered so far belong to the folder read before.
        if (!m_indexedDir.empty()) {
            RemoveLocked(victims, journal);
            if (!journal.empty())
                cachejournal::Append(m_indexedDir + cachejournal::kFileName, journal);
        }
        victims.clear();
        journal.clear();
        if (!LoadIndexLocked(note.dir)) return false;
        // What earlier runs left beyond the limit (they do not wait for their evictions).
        EvictLocked(maxBytes, victims);
    }
    const auto key = ToIndexKey(note.key);
    if (key) TouchLocked(*key, note.size);
    cachejournal::AddLine(journal, note.key, note.size);
    if (note.stored) EvictLocked(maxBytes, victims, key ? &*key : nullptr);
    return true;
}

std::string DownloadCache::Dir() const {
    std::lock_guard lock(m_mutex);
    return m_dir;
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
    if (dir.empty()) return false;
    const std::string key = KeyOf(address);
    // A miss costs this one open. An entry evicted after it stays readable until closed.
    const int entry = fileops::OpenForReading(dir + key);
    if (entry < 0) return false;
    AtomicFile target(path);
    bool copied = target.Open() && target.CopyFrom(entry);
    // An empty entry (a killed process's, an earlier version's) is no picture: it goes, and
    // the site is asked.
    const bool empty = copied && target.Size() == 0;
    copied = copied && !empty && target.Commit();
    fileops::Close(entry);
    if (empty) fileops::Remove(dir + key);
    if (!copied) return false;
    if (size) *size = target.Size();
    // The journal keeps the use, so that eviction by age removes what was used least
    // recently, also in the next process.
    Hand(Note{dir, key, target.Size(), false});
    return true;
}

void DownloadCache::Store(const std::string& address, const std::string& file) {
    Copy copy{Dir(), KeyOf(address), file, {}};
    if (copy.dir.empty() || !fileops::IdentityOf(file, copy.saved)) return;
    // Room is made only when the thread is not at the index: the caller never waits for a
    // reading of the folder.
    std::unique_lock index(m_indexMutex, std::try_to_lock);
    const bool made = index ? MakeEntryLocked(copy) : MakeEntry(copy);
    if (index) index.unlock();
    if (made) Hand(Note{copy.dir, copy.key, copy.saved.size, true});
}

void DownloadCache::StoreSaved(const std::string& address, const std::string& file, uint64_t size) {
    Copy copy{Dir(), KeyOf(address), file, {}};
    if (copy.dir.empty()) return;
    // Taken now, right after the save: what the thread copies later must still be this.
    if (!fileops::IdentityOf(file, copy.saved) || copy.saved.size != size) return;
    {
        std::lock_guard notes(m_notesMutex);
        if (m_ending) return;
        if (m_copies.size() < kMaxWaitingCopies) {
            const bool first = m_copies.empty();
            m_copies.push_back(std::move(copy));
            StartThreadLocked();
            if (first) m_notesChanged.notify_all();
            return;
        }
    }
    std::unique_lock index(m_indexMutex, std::try_to_lock);
    const bool made = index ? MakeEntryLocked(copy) : MakeEntry(copy);
    if (index) index.unlock();
    if (made) Hand(Note{copy.dir, copy.key, size, true});
}

bool DownloadCache::LoadIndexLocked(const std::string& dir, bool readFolder) {
    ClearIndexLocked();
    m_heldBytes = 0;
    m_journalLines = 0;
    m_indexedDir.clear();
    // The sweep first, so that what a killed run left neither stays nor counts: the
    // entries under way have a folder of their own, which a listing reads at once.
    bool killed = SweepPartial(dir, m_heldBytes) || m_killedDir == dir;
    m_killedDir.clear();
    m_sweptDir = dir;
    if (m_quitting) return false;
    // A full cache's journal has tens of thousands of lines: room for them at once.
    m_entries.reserve(static_cast<size_t>(SizeOf(dir + cachejournal::kFileName) / 70));
    size_t lines = 0;
    const bool journaled = cachejournal::Read(
        dir + cachejournal::kFileName,
        [&](std::string_view name, uint64_t size) {
            const auto key = ToIndexKey(name);
            if (!key) return;
            if (size != cachejournal::kRemoved) {
                TouchLocked(*key, size);
                return;
            }
            auto found = m_entries.find(*key);
            if (found != m_entries.end()) ForgetLocked(found);
        },
        lines, [this] { return CopyBetweenStepsLocked(); });
    if (m_quitting) return false;
    m_journalLines = lines;
    if (!journaled || killed || readFolder) {
        // No journal (an older cache, or a lost one), or a killed run whose last entries
        // may have no line: the folder decides.
        if (!ReadFolderLocked(dir, journaled)) return false;
        if (!journaled && !m_entries.empty()) WriteJournalLocked(dir);
    }
    m_indexedDir = dir;
    return true;
}

bool DownloadCache::ReadFolderLocked(const std::string& dir, bool journaled) {
    const std::function<bool()> quitting = [this] { return CopyBetweenStepsLocked(); };
    std::vector<Entry> unknown;
    auto take = [&](std::string name, int64_t modifiedNs, uint64_t size) {
        const auto key = cachejournal::IsKey(name) ? ToIndexKey(name) : std::nullopt;
        if (key) {
            auto found = m_entries.find(*key);
            if (found == m_entries.end())
                unknown.push_back({std::move(name), modifiedNs, size});
            else
                found->second.listed = true;
        } else if (AtomicFile::IsTemporaryName(name) && !fileops::RemoveIfUnlocked(dir + name)) {
            // Left beside the entries by an earlier version, or by a rewrite of the journal.
            m_heldBytes += size ? size : SizeOf(dir + name);
        }
    };
    if (journaled) {
        // The names suffice for what the journal knows: a stat only for what it lacks.
        for (std::string& name : fileops::NamesIn(dir, quitting)) {
            if (m_quitting) return false;
            take(std::move(name), 0, 0);
        }
        if (m_quitting) return false;
        for (Entry& e : unknown) e.size = SizeOf(dir + e.name);
    } else {
        for (fileops::FileFacts& file : fileops::RegularFilesIn(dir, quitting)) {
            if (m_quitting) return false;
            take(std::move(file.name), file.modifiedNs, file.size);
        }
        if (m_quitting) return false;
    }
    // What the index knows and the folder no longer holds goes.
    for (Indexed* entry = m_oldest; entry;) {
        Indexed* next = entry->newer;
        if (entry->listed)
            entry->listed = false;
        else
            ForgetLocked(m_entries.find(*entry->key));
        entry = next;
    }
    // Without a journal the files' ages give the order; entries the journal lacks are the
    // newest, most likely (their run was killed before it wrote their lines).
    std::sort(unknown.begin(), unknown.end(), Older);
    for (const Entry& e : unknown)
        if (const auto key = ToIndexKey(e.name)) TouchLocked(*key, e.size);
    return true;
}

void DownloadCache::CompactJournalLocked(const std::string dir) {
    if (m_journalLines <= m_entries.size() * 2 + kSpareJournalLines) return;
    // Other processes may have appended since this one read the journal: their lines, and
    // the folder's names, come into the index before it replaces the journal. Only a line
    // appended while it is written is lost, and its entry stays unknown until a killed run
    // or a lost journal has the folder read again.
    if (LoadIndexLocked(dir, true)) WriteJournalLocked(dir);
}

void DownloadCache::WriteJournalLocked(const std::string& dir) {
    std::string text;
    text.reserve(m_entries.size() * 80);
    for (const Indexed* entry = m_oldest; entry; entry = entry->newer)
        cachejournal::AddLine(text, NameOf(*entry->key), entry->size);
    if (cachejournal::Replace(dir + cachejournal::kFileName, text))
        m_journalLines = m_entries.size();
}

size_t DownloadCache::IndexKeyHash::operator()(const IndexKey& key) const noexcept {
    // All the digits: a name in the folder is only a hash's digits if its address made it.
    return std::hash<std::string_view>()(NameOf(key));
}

std::optional<DownloadCache::IndexKey> DownloadCache::ToIndexKey(std::string_view name) {
    IndexKey key;
    if (name.size() != key.size()) return std::nullopt;
    std::copy(name.begin(), name.end(), key.begin());
    return key;
}

std::string_view DownloadCache::NameOf(const IndexKey& key) { return {key.data(), key.size()}; }

void DownloadCache::ClearIndexLocked() {
    m_entries.clear();
    m_oldest = m_newest = nullptr;
    m_total = 0;
}

void DownloadCache::UnlinkLocked(Indexed& entry) {
    (entry.older ? entry.older->newer : m_oldest) = entry.newer;
    (entry.newer ? entry.newer->older : m_newest) = entry.older;
    entry.older = entry.newer = nullptr;
}

void DownloadCache::ForgetLocked(Index::iterator entry) {
    UnlinkLocked(entry->second);
    m_total -= entry->second.size;
    m_entries.erase(entry);
}

void DownloadCache::TouchLocked(const IndexKey& key, uint64_t size) {
    auto [it, added] = m_entries.try_emplace(key);
    Indexed& entry = it->second;
    if (added) {
        entry.key = &it->first;
    } else {
        UnlinkLocked(entry);
        m_total -= entry.size;
    }
    entry.size = size;
    entry.older = m_newest;
    (m_newest ? m_newest->newer : m_oldest) = &entry;
    m_newest = &entry;
    m_total += size;
}

void DownloadCache::EvictLocked(uint64_t maxBytes, std::vector<Victim>& victims,
                                const IndexKey* keep) {
    for (Indexed* entry = m_oldest; entry && m_total + m_heldBytes > maxBytes;) {
        Indexed* next = entry->newer;
        if (!keep || *entry->key != *keep) {
            victims.push_back({*entry->key, entry->size});
            ForgetLocked(m_entries.find(*entry->key));
        }
        entry = next;
    }
}
