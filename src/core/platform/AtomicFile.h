#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The one way the system writes a file that others may read: under a unique temporary
// name in the target's folder, renamed over the target only once it is complete. Dropped
// without Commit (failed or cut transfer, full disk), the temporary file is removed and the
// target stays as it was, so a half-written picture, settings file or update never looks
// like a finished one.
//
// While open, the temporary file carries an exclusive lock (flock, LockFileEx), which the
// system drops when its process ends however it ends: a temporary file that nobody holds
// locked is the leftover of a killed run, and RemoveStaleFiles may take it away without
// disturbing a transfer of another run that writes into the same folder.
class AtomicFile {
public:
    // `tempDir` (ending in a separator) holds the temporary file instead of the target's
    // folder; it must be on the target's file system.
    explicit AtomicFile(std::string target, std::string tempDir = {});
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file; false when the folder does not take it.
    bool Open();
    bool Write(const char* data, size_t size);
    // Starts over with an empty file (a new answer replaces the one written so far).
    bool Rewind();
    // Copies the whole content of another file into this one.
    bool CopyFrom(const std::string& source);
    // The same from a file open for reading, from where it stands to its end.
    bool CopyFrom(int source);
    uint64_t Size() const { return m_size; }
    const std::string& TempPath() const { return m_temp; }

    // The open temporary file, for what a plain write does not set (its mode).
    int Fd() const { return m_fd; }

    // Closes the file and renames it over the target. `durable` first flushes the file to
    // the disk and afterwards the folder's entry, for files whose loss in a crash costs
    // more than the time (the settings file). `beforeRename` may still refuse the commit.
    bool Commit(bool durable = false,
                const std::function<bool(const std::string& temp)>& beforeRename = {});

    // Removes the temporary files of this process's open targets, for a quit that cannot
    // wait for their transfers to end (the owners' later writes fail, their commits too).
    static void DiscardAllOpen();
    // Removes the temporary files in `dir` (not below it) that no process holds open;
    // returns how many went.
    static int RemoveStaleFiles(const std::string& dir);
    // True for a name this class gives its temporary files, for a caller that lists the
    // folder anyway and sweeps it with fileops::RemoveIfUnlocked.
    static bool IsTemporaryName(const std::string& name);

private:
    void Discard();
    void Forget();

    std::string m_target;
    std::string m_tempDir;
    std::string m_temp;
    int m_fd = -1;
    uint64_t m_size = 0;
    bool m_committed = false;
};
