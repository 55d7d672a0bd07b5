#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The command line of veyka-album. Options override the settings for one run only.
struct CliOptions {
    std::vector<std::string> accounts;     // as given, then those of the input file
    std::optional<std::string> inputFile;  // "-": standard input
    bool list = false;
    std::optional<std::string> albums;  // "1,3,5-7"
    // Set for an export; empty for the program's own export file, "-" for standard output.
    std::optional<std::string> exportFile;
    std::optional<std::string> outDir;
    std::optional<int> mode;  // downstyle: 0 cached, 1 steady, 2 direct
    std::optional<int> timeout;
    std::optional<int> sleep;
    std::optional<int> jobs;  // 1..DownloadEngine::kMaxJobs
    std::optional<int> numbering;
    std::optional<int> skipDownloaded;
    std::optional<std::string> site;
    std::optional<uint64_t> limitRate;  // bytes a second for the whole run
    std::optional<int> retries;         // 0..kMaxRetries
    std::optional<std::string> configFile;
    bool noConfig = false;
    bool json = false;
    bool quiet = false;
    bool verbose = false;
    bool help = false;
    bool version = false;
};

// The most --retries takes.
constexpr int kMaxRetries = 10;

// Parses argv; on a usage error returns false with the message in `error`. The album list
// is checked here for its form, before anything is fetched. An input file is not read
// here (ReadAccountFile). "-e" and "--export" take the next word as their FILE, unless
// that would leave the run without an ACCOUNT: "-e list.txt tolen0812" exports to
// list.txt, "-e tolen0812" to the program's export file.
bool ParseCliOptions(int argc, char** argv, CliOptions& options, std::string& error);

// "1,3,5-7" into 1-based album numbers in the order given, each at most once; every
// number must lie in 1..count. False with a message on a malformed list. A count below 0
// checks the form only and leaves `numbers` empty.
bool ParseAlbumList(const std::string& text, int count, std::vector<int>& numbers,
                    std::string& error);

// An account names a folder under the save directory: false with a message for one that
// is empty, "." or "..", or holds "/" or a control character.
bool CheckAccount(const std::string& account, std::string& error);

// The accounts of an input file ("-": standard input), one a line: blanks around a line are
// dropped, and empty lines and lines beginning with "#" are skipped. False with "cannot read FILE:
// reason", or "FILE:LINE: " and what CheckAccount says of an account.
bool ReadAccountFile(const std::string& path, std::vector<std::string>& accounts,
                     std::string& error);
