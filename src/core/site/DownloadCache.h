#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class AtomicFile;

// Cache mode's own bounded disk cache: one file per address, named by a hash of the
// address, in one folder. Entries are never revalidated (pictures at one address do not
// change); the least recently used go first when the folder passes its limit. Safe to use
// from several threads; entries appear and disappear by rename and unlink only, so a
// reader never sees half an entry.
//
// The bookkeeping runs on a thread of the cache's own, beside the downloads: sweeping the
// temporary files that killed runs left (with the lock test of AtomicFile), reading the
// folder's index and evicting (an unlink costs more than a small picture's whole download
// from a near server). The index comes from the cache's journal (CacheJournal) and one
// listing of the folder's names, not from a stat per entry. A store or a hit only hands the
// thread a note; the folder may thus pass its limit by the entries of the last moments
// until the thread has caught up, or until the next process has: the process does not wait
// for that work when it ends.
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

    // The same in two steps, for a download that writes its entry while it arrives rather
    // than copying the finished file: the entry's file, open (null when the folder does
    // not take it), then, once it holds the whole picture, its place in the cache.
    std::unique_ptr<AtomicFile> StartEntry(const std::string& address);
    void Keep(const std::string& address, AtomicFile& entry);

    static std::string KeyOf(const std::string& address);

    // Blocks until the notes handed over so far are applied (the folder within its limit).
    void WaitIdle();

private:
    // A store or a hit (with the entry's size), for the index and the journal; or, with
    // `warm`, the first miss of a folder in this process: its index is read at once, beside
    // the download, rather than at the first store.
    struct Note {
        std::string dir;
        std::string key;
        uint64_t size = 0;
        bool stored = false;
        bool warm = false;
    };

    struct Victim {
        std::string key;
        uint64_t size = 0;
    };

    void Hand(Note note);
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
    void TouchLocked(const std::string& key, uint64_t size);
    void EvictLocked(uint64_t maxBytes, std::vector<Victim>& victims, const std::string& keep = {});

    mutable std::mutex m_mutex;  // the folder and the limit
    std::string m_dir;
    std::string m_warmedDir;  // the folder of the last warm note
    uint64_t m_maxBytes = kDefaultLimit;

    std::mutex m_notesMutex;
    std::condition_variable m_notesChanged;
    std::deque<Note> m_notes;
    bool m_busy = false;  // the thread applies notes it has taken
    int m_waiting = 0;    // callers in WaitIdle, which cut the gathering of notes short
    bool m_ending = false;
    // The same, read by the thread's long steps (the folder's reading, the evictions)
    // without the notes' lock, so that they end early.
    std::atomic<bool> m_quitting{false};
    std::thread m_thread;

    // The index below is the thread's (and a new configuration's), under m_indexMutex.
    std::mutex m_indexMutex;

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
    // Least recently used first; the keys are those of m_entries, whose nodes stay put.
    std::map<uint64_t, const std::string*> m_byUse;
    uint64_t m_nextUse = 0;
    uint64_t m_total = 0;
    // Temporary files that the sweep had to leave (a transfer of another run still writes
    // them): they take room all the same, so they count against the limit until the next
    // reading of the folder finds them gone.
    uint64_t m_heldBytes = 0;
    size_t m_journalLines = 0;  // lines in the journal, to know when to write it anew
};
