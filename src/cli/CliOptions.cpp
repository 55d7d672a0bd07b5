#include "CliOptions.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "album/DownloadEngine.h"
#include "platform/Utf8Path.h"

const char* const kCliUsage =
    "Usage: veyka-album [OPTIONS] ACCOUNT...\n"
    "Download the photo albums of Veyka accounts, one account after another.\n"
    "\n"
    "  -i, --input FILE             read more accounts from FILE, one a line (blank lines\n"
    "                               and lines beginning with # are skipped)\n"
    "  -l, --list                   print the catalogue and exit: one line per album,\n"
    "                               \"<number>\\t<count>\\t<name>\"\n"
    "  -a, --albums LIST            albums to take by catalogue number, e.g. 1,3,5-7\n"
    "                               (default: all)\n"
    "  -e, --export [FILE]          write the full-size addresses to FILE instead of\n"
    "                               downloading (without FILE, or when the word after\n"
    "                               -e is the only ACCOUNT: the program's export file)\n"
    "  -o, --out DIR                save directory for this run, made when missing\n"
    "                               (default: setting \"savepath\")\n"
    "  -m, --mode cached|steady|direct   download mode for this run (default: \"downstyle\")\n"
    "  -t, --timeout SECONDS        a transfer ends after SECONDS without data, or once\n"
    "                               it has averaged less than 1 KB/s over a span of\n"
    "                               6 x SECONDS (default: \"downtimeout\"; 0 or less: the\n"
    "                               default of 5); cached mode uses 60 seconds instead\n"
    "  -s, --sleep SECONDS          pause before every picture (default: \"downsleep\")\n"
    "  -j, --jobs N                 pictures fetched at once, 1 to 16 (default: \"downjobs\",\n"
    "                               else 1); several jobs load the site more, and a pause\n"
    "                               set with --sleep means one at a time\n"
    "      --numbering on|off       (default: \"needno\")\n"
    "      --skip-downloaded on|off (default: \"dupfilter\")\n"
    "      --site HOST[:PORT]       album site host for this run (default: configured host)\n"
    "  -q, --quiet                  only errors and the final line\n"
    "  -h, --help                   show this help\n"
    "  -V, --version                show the version\n"
    "\n"
    "Each account ends with the line\n"
    "  done: <A> albums, <S> saved, <K> skipped, <F> failed -> <folder>\n"
    "where F also counts the pictures of album pages the site did not give.\n"
    "A picture or album page lost to a connection error (also in mid-answer), a 5xx\n"
    "or a 429 is asked twice more.\n"
    "Ctrl-C, SIGTERM or SIGHUP stops: the transfers under way are dropped, the summary\n"
    "is printed; a second one quits at once.\n"
    "\n"
    "Exit status (of several accounts, the worst):\n"
    "  0    every picture saved or skipped\n"
    "  1    some pictures failed or were missing (an album page could not be read),\n"
    "       or the export file or the download history could not be written\n"
    "  2    usage error\n"
    "  3    nothing to do (the account has no albums)\n"
    "  4    the album site could not be reached, or its answer is not an album catalogue\n"
    "  5    the save folder is missing and cannot be made, or is not writable\n"
    "  130  stopped by Ctrl-C, SIGTERM or SIGHUP\n";

namespace {

bool ParseInt(const char* text, int& value) {
    if (text == nullptr || *text == '\0') return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

bool ParseNonNegative(const char* text, int& value) { return ParseInt(text, value) && value >= 0; }

bool ParseOnOff(const std::string& text, int& value) {
    if (text == "on") {
        value = 1;
        return true;
    }
    if (text == "off") {
        value = 0;
        return true;
    }
    return false;
}

enum LongOnly { OPT_NUMBERING = 256, OPT_SKIP, OPT_SITE };

std::string Trimmed(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

}  // namespace

bool CheckAccount(const std::string& account, std::string& error) {
    // The account names its folder under the save directory: a name that is a path of its
    // own, or none, would put the pictures into the save directory itself or beside it.
    const bool control = std::any_of(account.begin(), account.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    if (account.empty())
        error = "ACCOUNT is empty";
    else if (control)  // before the message below, which shows the account as it is
        error = "ACCOUNT holds a control character";
    else if (account == "." || account == ".." || account.find('/') != std::string::npos)
        error = "ACCOUNT '" + account + "' is a path, not an account name";
    else
        return true;
    return false;
}

bool ParseCliOptions(int argc, char** argv, CliOptions& options, std::string& error) {
    static const option kLong[] = {
        {"input", required_argument, nullptr, 'i'},
        {"list", no_argument, nullptr, 'l'},
        {"albums", required_argument, nullptr, 'a'},
        {"export", optional_argument, nullptr, 'e'},
        {"out", required_argument, nullptr, 'o'},
        {"mode", required_argument, nullptr, 'm'},
        {"timeout", required_argument, nullptr, 't'},
        {"sleep", required_argument, nullptr, 's'},
        {"jobs", required_argument, nullptr, 'j'},
        {"numbering", required_argument, nullptr, OPT_NUMBERING},
        {"skip-downloaded", required_argument, nullptr, OPT_SKIP},
        {"site", required_argument, nullptr, OPT_SITE},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    // 0, not 1: glibc then also forgets the permutation state of an earlier parse.
    optind = 0;
    opterr = 0;
    bool exportWordTaken = false;
    int c;
    while ((c = getopt_long(argc, argv, ":i:la:e::o:m:t:s:j:qhV", kLong, nullptr)) != -1) {
        int n = 0;
        switch (c) {
            case 'i':
                options.inputFile = optarg;
                break;
            case 'l':
                options.list = true;
                break;
            case 'a': {
                options.albums = optarg;
                std::vector<int> none;
                if (!ParseAlbumList(*options.albums, -1, none, error)) return false;
                break;
            }
            case 'e':
                if (optarg) {
                    if (*optarg == '\0') {
                        error = "--export= needs a FILE";
                        return false;
                    }
                    options.exportFile = optarg;
                } else if (optind < argc && argv[optind][0] != '-') {
                    options.exportFile = argv[optind++];
                    exportWordTaken = true;
                } else {
                    options.exportFile = std::string();
                }
                break;
            case 'o':
                options.outDir = optarg;
                break;
            case 'm': {
                std::string mode = optarg;
                if (mode == "cached")
                    options.mode = 0;
                else if (mode == "steady")
                    options.mode = 1;
                else if (mode == "direct")
                    options.mode = 2;
                else {
                    error = "unknown mode '" + mode + "' (use cached, steady or direct)";
                    return false;
                }
                break;
            }
            case 't':
            case 's':
                if (!(c == 't' ? ParseInt(optarg, n) : ParseNonNegative(optarg, n))) {
                    error = std::string("--") + (c == 't' ? "timeout" : "sleep") +
                            " needs a whole number of seconds, not '" + optarg + "'";
                    return false;
                }
                (c == 't' ? options.timeout : options.sleep) = n;
                break;
            case 'j':
                if (!ParseNonNegative(optarg, n) || n < 1 || n > DownloadEngine::kMaxJobs) {
                    error = "--jobs takes a whole number from 1 to " +
                            std::to_string(DownloadEngine::kMaxJobs) + ", not '" + optarg + "'";
                    return false;
                }
                options.jobs = n;
                break;
            case OPT_NUMBERING:
            case OPT_SKIP:
                if (!ParseOnOff(optarg, n)) {
                    error = std::string("--") +
                            (c == OPT_NUMBERING ? "numbering" : "skip-downloaded") +
                            " takes on or off, not '" + optarg + "'";
                    return false;
                }
                (c == OPT_NUMBERING ? options.numbering : options.skipDownloaded) = n;
                break;
            case OPT_SITE:
                options.site = optarg;
                if (options.site->empty() ||
                    options.site->find_first_of("/?#@ ") != std::string::npos) {
                    error = "--site takes HOST[:PORT], not '" + *options.site + "'";
                    return false;
                }
                break;
            case 'q':
                options.quiet = true;
                break;
            case 'h':
                options.help = true;
                return true;
            case 'V':
                options.version = true;
                return true;
            case ':':
                error = std::string("option needs a value: ") + argv[optind - 1];
                return false;
            default:
                error = std::string("unknown option: ") + argv[optind - 1];
                return false;
        }
    }
    for (int i = optind; i < argc; ++i) {
        const std::string account = Trimmed(argv[i]);
        if (!CheckAccount(account, error)) return false;
        options.accounts.push_back(account);
    }
    if (exportWordTaken && options.accounts.empty() && !options.inputFile) {
        // The word after -e was the only ACCOUNT.
        options.accounts.push_back(*options.exportFile);
        options.exportFile = std::string();
    }
    if (options.accounts.empty() && !options.inputFile) {
        error = "missing ACCOUNT";
        return false;
    }
    return true;
}

bool ReadAccountFile(const std::string& path, std::vector<std::string>& accounts,
                     std::string& error) {
    std::ifstream in(Utf8Path(path));
    if (!in) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string account = Trimmed(line);
        if (account.empty() || account.front() == '#') continue;
        if (!CheckAccount(account, error)) {
            error = path + ":" + std::to_string(number) + ": " + error;
            return false;
        }
        accounts.push_back(account);
    }
    if (in.bad()) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool ParseAlbumList(const std::string& text, int count, std::vector<int>& numbers,
                    std::string& error) {
    numbers.clear();
    auto fail = [&](const std::string& why) {
        error = "bad album list '" + text + "': " + why;
        return false;
    };
    auto number = [&](const std::string& part, int& value) {
        return ParseNonNegative(part.c_str(), value) && value >= 1;
    };
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        std::string item =
            text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        int first = 0, last = 0;
        size_t dash = item.find('-');
        if (dash == std::string::npos) {
            if (!number(item, first)) return fail("'" + item + "' is not an album number");
            last = first;
        } else if (!number(item.substr(0, dash), first) || !number(item.substr(dash + 1), last) ||
                   last < first) {
            return fail("'" + item + "' is not a range such as 5-7");
        }
        if (count >= 0 && last > count)
            return fail("album " + std::to_string(last) + " does not exist (the account has " +
                        std::to_string(count) + ")");
        for (int n = first; count >= 0 && n <= last; ++n)
            if (std::find(numbers.begin(), numbers.end(), n) == numbers.end()) numbers.push_back(n);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return true;
}
