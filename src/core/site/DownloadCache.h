#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/FileOps.h"

// Cache mode's own bounded disk cache: one file per address, named by a hash of the
// address, in one folder. Entries are never revalidated (pictures at one address do not
// change); the least recently used go first when the folder passes its limit. Safe to use
// from several threads; entries appear and disappear by rename and unlink only, so a
// reader never sees half an entry.
//
// The bookkeeping runs on a thread of the cache's own, beside the downloads: copying the
// pictures that downloads saved into new entries (a download writes each picture once),
// sweeping the temporary files that killed runs left (with the lock test of AtomicFile),
// reading the folder's index and evicting (an unlink costs more than a small picture's whole
// download from a near server). The index comes from the cache's journal (CacheJournal) and
// one listing of the folder's names, not from a stat per entry. A download's store or a hit
// only hands the thread a note; the entries make their room before they are made, once the
// folder's index has been read, so that the folder stays within its limit even when the
// process ends before the notes are applied. The process does not wait for that work when
// it ends, and drops the copies not made by then.
class DownloadCache {
public:
    static constexpr uint64_t kDefaultLimit = 512ull << 20;

    // Holds nothing until configured with a folder.
    DownloadCache() = default;
    // Ends the thread without the notes it has not applied yet: what they would evict, the
    // next process's index finds beyond the limit and evicts.
    ~DownloadCache();
    DownloadCache(const DownloadCache&) = delete;
    DownloadCache& operator=(const DownloadCache&) = delete;

    // The folder (the program's cache folder, ProgramFiles) and its limit in bytes; an
    // empty folder keeps nothing: every fetch misses and nothing is stored.
    void Configure(const std::string& dir, uint64_t maxBytes);
    std::string Dir() const;

    // Copies the entry of `address` over `path` (through a temporary file); false on a
    // miss or when the copy fails, in which case `path` is unchanged. `size` gets the
    // picture's size on a hit.
    bool Fetch(const std::string& address, const std::string& path, uint64_t* size = nullptr);

    // Keeps a copy of the complete download `file` as the entry of `address`, then evicts
    // the oldest entries beyond the limit. Failures only mean the entry is not kept.
    void Store(const std::string& address, const std::string& file);

    // The same for a picture a download has just saved whole at `file` (`size` bytes),
    // copied by the cache's thread so that the download writes each picture once. The copy
    // is made only while `file` is still the file saved (the same file, size and last
    // change), and only then becomes the entry, in one rename; the end of the process drops
    // the copies not made by then.
    void StoreSaved(const std::string& address, const std::string& file, uint64_t size);

    static std::string KeyOf(const std::string& address);

    // Blocks until the notes and copies handed over so far are applied (the folder within
    // its limit).
    void WaitIdle();

    // Injectable for tests: called on the cache's thread with a saved picture's path just
    // before the thread copies it (what may happen to the file meanwhile).
    std::function<void(const std::string& file)> m_beforeCopy;

private:
    // A store or a hit (with the entry's size), for the index and the journal.
    struct Note {
        std::string dir;
        std::string key;
        uint64_t size = 0;
        bool stored = false;
    };

    // A saved picture to copy into the folder `dir` as the entry `key`.
    struct Copy {
        std::string dir;
        std::string key;
        std::string source;
        fileops::FileIdentity saved;
    };

    using IndexKey = std::array<char, 64>;  // an entry's name, KeyOf's hex digits
    struct IndexKeyHash {
        size_t operator()(const IndexKey& key) const noexcept;
    };
    struct Indexed {
        uint64_t size = 0;
        const IndexKey* key = nullptr;  // the map's own key of this entry
        Indexed* older = nullptr;
        Indexed* newer = nullptr;
        bool listed = false;  // found in the folder's listing under way
    };
    using Index = std::unordered_map<IndexKey, Indexed, IndexKeyHash>;
    struct Victim {
        IndexKey key;
        uint64_t size = 0;
    };
    static std::optional<IndexKey> ToIndexKey(std::string_view name);  // none: not a key's length
    static std::string_view NameOf(const IndexKey& key);
    void ClearIndexLocked();
    void UnlinkLocked(Indexed& entry);
    // Takes the entry out of the index; `entry` is then gone.
    void ForgetLocked(Index::iterator entry);

    void Hand(Note note);
    void StartThreadLocked();
    // Makes the entry of `copy` from its source; false when the source is no longer the
    // file saved, or the entry could not be written.
    bool MakeEntry(const Copy& copy) const;
    // Makes the copies handed over, as they come; false when it did none.
    bool MakeCopies(std::unique_lock<std::mutex>& notes);
    // Makes the copies taken from the list (under m_indexMutex, for the sweep of a folder's
    // killed runs at its first copy); returns the notes of those made.
    std::deque<Note> MakeTakenLocked(const std::deque<Copy>& copies);
    // Before an entry of `size` bytes is made in `dir`: evicts the least recently used until
    // it fits within the limit, so that the folder never passes its limit, not even by the
    // entries of a process that ends before its notes are applied. Only once the index of
    // `dir` has been read (the first notes read it).
    void MakeRoomLocked(const std::string& dir, uint64_t size);
    // MakeEntry after MakeRoomLocked, the entry counted in the index at once.
    bool MakeEntryLocked(const Copy& copy);
    // Adds the notes of copies made to those waiting (under m_notesMutex).
    void HandMadeLocked(std::deque<Note>& made);
    // Between the steps of a long reading of the index (the journal's lines, the folder's
    // names) or of an eviction: makes the copies handed over meanwhile, every few
    // milliseconds, so that a short run into a full cache keeps its pictures as one into
    // an empty cache does. True when the end of the process asks the step to stop.
    bool CopyBetweenStepsLocked();
    void Maintain();
    // At the end of the process: the notes' lines into the journal, nothing else.
    static void JournalOnly(std::deque<Note>::const_iterator from,
                            std::deque<Note>::const_iterator to);
    // Applies a note under m_indexMutex; the entries to remove are added to `victims`, the
    // journal's new lines to `journal`. False when the end of the process cut the reading
    // of the index short, the note not applied.
    bool ApplyLocked(const Note& note, std::vector<Victim>& victims, std::string& journal);
    // Removes the victims' files and adds their lines to `journal`.
    void RemoveLocked(const std::vector<Victim>& victims, std::string& journal);
    // The index of `dir` from its journal, after the sweep of a killed run's temporary
    // files, and compared with the folder's names when `readFolder` says so or the sweep
    // found a killed run; false when the end of the process cut it short.
    bool LoadIndexLocked(const std::string& dir, bool readFolder = false);
    // Brings the index in line with the folder's files: for a folder without a journal (a
    // stat per entry), and after a killed run (a listing of the names).
    bool ReadFolderLocked(const std::string& dir, bool journaled);
    // Writes the journal anew from the index when the appended lines outgrow it. `dir` is a
    // copy: the index is read anew, which forgets m_indexedDir meanwhile.
    void CompactJournalLocked(const std::string dir);
    void WriteJournalLocked(const std::string& dir);
    void TouchLocked(const IndexKey& key, uint64_t size);
    // Evicts the least recently used until the folder is within `maxBytes`, all but `keep`.
    void EvictLocked(uint64_t maxBytes, std::vector<Victim>& victims,
                     const IndexKey* keep = nullptr);

    mutable std::mutex m_mutex;  // the folder and the limit
    std::string m_dir;
    uint64_t m_maxBytes = kDefaultLimit;

    std::mutex m_notesMutex;
    std::condition_variable m_notesChanged;
    std::deque<Note> m_notes;
    std::deque<Copy> m_copies;
    // When the gathering of the notes now waiting ends.
    std::chrono::steady_clock::time_point m_gatherEnd{};
    bool m_busy = false;  // the thread applies notes or makes copies it has taken
    int m_waiting = 0;    // callers in WaitIdle, which cut the gathering of notes short
    bool m_ending = false;
    // The same, read by the thread's long steps (the folder's reading, the evictions)
    // without the notes' lock, so that they end early.
    std::atomic<bool> m_quitting{false};
    std::thread m_thread;

    // The index below is the thread's (and a new configuration's), under m_indexMutex.
    std::mutex m_indexMutex;

    // What the folder holds as far as this process knows, so that a store costs O(1)
    // instead of a scan of the whole folder. Entries another process adds are not seen until
    // the index is read again (a new folder or limit); entries it removes only fail to be
    // removed once more. A full cache has tens of thousands of entries, read at the thread's
    // first notes and freed at the end of the process: each is one allocation, its name held
    // in place and its place in the order of use linked through the entries.
    std::string m_indexedDir;  // empty: not read yet
    std::string m_sweptDir;    // swept of killed runs' temporary files in this process
    std::string m_killedDir;   // the sweep found a killed run's files there
    Index m_entries;
    Indexed* m_oldest = nullptr;  // used least recently
    Indexed* m_newest = nullptr;
    uint64_t m_total = 0;
    // Temporary files that the sweep had to leave (a transfer of another run still writes
    // them): they take room all the same, so they count against the limit until the next
    // reading of the folder finds them gone.
    uint64_t m_heldBytes = 0;
    size_t m_journalLines = 0;  // lines in the journal, to know when to write it anew
    std::chrono::steady_clock::time_point m_nextStepCopies{};  // CopyBetweenStepsLocked's
};
