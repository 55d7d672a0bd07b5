/*
 * Turns the command line, a file of accounts and an album list into checked values, or into one
 * message in the current CLI language. ParseCliOptions lets getopt_long walk argv and checks
 * numbers, words and forms as each option comes up; only after that loop does it take the accounts
 * and look for options that exclude each other. It runs the album list through ParseAlbumList for
 * its form alone, because the number of albums is not known yet; a call with the real count yields
 * the numbers. The exported functions share one convention: false means that `error` holds the
 * text for the user.
 */
#include "CliOptions.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include "CliText.h"
#include "album/DownloadEngine.h"
#include "platform/Utf8Path.h"
#include "site/RateLimit.h"

namespace {

// HOST[:PORT]: a name or an IPv4 address, or an IPv6 address in brackets (a bare one leaves
// open where the port begins), and a port from 1 to 65535.
bool IsHostAndPort(const std::string& text) {
    std::string host = text;
    std::string port;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos || close == 1) return false;
        // In "[::1]:8080" the bracket closes at 4, and the first character outside the set,
        // searched from 1, is that same bracket, so the part between holds nothing but hex digits,
        // colons and dots. Any other character is found earlier and the text is refused.
        if (text.find_first_not_of("0123456789abcdefABCDEF:.", 1) != close) return false;
        host.clear();
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':') return false;
            port = text.substr(close + 2);
            if (port.empty()) return false;
        }
    } else {
        // The first colon splits the text. A bare "fe80::1" gives the host "fe80" and the port
        // ":1", which fails the digit check below; "::1" gives an empty host.
        const size_t colon = text.find(':');
        if (colon != std::string::npos) {
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
            if (port.empty()) return false;
        }
        if (host.empty()) return false;
        for (const char c : host) {
            // isalnum is undefined for a negative char, hence the cast. Bytes from 0x80 up are let
            // through so that a host name may be written in UTF-8.
            const auto u = static_cast<unsigned char>(c);
            if (!(std::isalnum(u) || c == '-' || c == '.' || c == '_' || u >= 0x80)) return false;
        }
    }
    if (port.empty()) return true;
    // Five digits at most keep strtol far from overflow; "65536" passes here and fails the range
    // check below.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
    const long number = std::strtol(port.c_str(), nullptr, 10);
    return number >= 1 && number <= 65535;
}

// Accepts a whole decimal number that fits an int and leaves `value` alone on failure. The empty
// text is refused first, because strtol would read it as 0 with `end` at the terminator, just like
// a good number.
bool ParseInt(const char* text, int& value) {
    if (text == nullptr || *text == '\0') return false;
    // strtol reports overflow through errno but does not clear it on success, so an old error
    // would look like a new one.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

// `value` is already overwritten when a negative number is refused, so callers must go by the
// result.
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

// The values start above any char, so in the switch they cannot collide with the letters of the
// short options.
enum LongOnly {
    OPT_NUMBERING = 256,
    OPT_SKIP,
    OPT_SITE,
    OPT_LIMIT_RATE,
    OPT_RETRIES,
    OPT_CONFIG,
    OPT_NO_CONFIG,
    OPT_JSON,
};

// Stripping "\r" as well lets account files with CRLF line ends work. For " ab\r" begin is 1 and
// the last kept character is at 2, so 2 - 1 + 1 = 2 characters remain.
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
        // Without the cast, the bytes of a UTF-8 name would be negative where char is signed, and
        // would count as control characters.
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    if (account.empty())
        error = CliText(CLI_ACCOUNT_EMPTY);
    else if (control)  // before the message below, which shows the account as it is
        error = CliText(CLI_ACCOUNT_CONTROL);
    else if (account == "." || account == ".." || account.find('/') != std::string::npos)
        error = CliFormat(CLI_ACCOUNT_IS_PATH, account.c_str());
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
        {"limit-rate", required_argument, nullptr, OPT_LIMIT_RATE},
        {"retries", required_argument, nullptr, OPT_RETRIES},
        {"config", required_argument, nullptr, OPT_CONFIG},
        {"no-config", no_argument, nullptr, OPT_NO_CONFIG},
        {"json", no_argument, nullptr, OPT_JSON},
        {"quiet", no_argument, nullptr, 'q'},
        {"verbose", no_argument, nullptr, 'v'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    // 0, not 1: glibc then also forgets the permutation state of an earlier parse.
    optind = 0;
    // getopt_long must not print messages of its own; the caller gets the translated one in
    // `error`.
    opterr = 0;
    bool exportWordTaken = false;
    int c;
    // The leading ":" makes a missing value come back as ':' instead of '?', so it gets its own
    // message. The "::" after e makes its value optional, and getopt then takes it only when
    // attached, as in "-eFILE" or "--export=FILE".
    while ((c = getopt_long(argc, argv, ":i:la:e::o:m:t:s:j:qvhV", kLong, nullptr)) != -1) {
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
                // A count of -1 asks for the form only; `none` stays empty and is dropped.
                if (!ParseAlbumList(*options.albums, -1, none, error)) return false;
                break;
            }
            case 'e':
                if (optarg) {
                    if (*optarg == '\0') {
                        error = CliText(CLI_EXPORT_NEEDS_FILE);
                        return false;
                    }
                    options.exportFile = optarg;
                } else if (optind < argc && std::strcmp(argv[optind], "-") == 0) {
                    // Moving optind past the word makes getopt treat it as used, so it does not
                    // turn up again among the accounts.
                    options.exportFile = argv[optind++];  // standard output
                } else if (optind < argc && argv[optind][0] != '-') {
                    options.exportFile = argv[optind++];
                    // Remembers that the file was a separate word, the one form that can be turned
                    // back into an ACCOUNT after the loop. An attached value or "-" is certainly a
                    // file.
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
                    error = CliFormat(CLI_UNKNOWN_MODE, mode.c_str());
                    return false;
                }
                break;
            }
            case 't':
            case 's':
                // A timeout may be zero or negative, which the help text defines as the default; a
                // pause may not be negative.
                if (!(c == 't' ? ParseInt(optarg, n) : ParseNonNegative(optarg, n))) {
                    error = CliFormat(CLI_NEEDS_SECONDS, c == 't' ? "timeout" : "sleep", optarg);
                    return false;
                }
                (c == 't' ? options.timeout : options.sleep) = n;
                break;
            case 'j':
                if (!ParseNonNegative(optarg, n) || n < 1 || n > DownloadEngine::kMaxJobs) {
                    error = CliFormat(CLI_JOBS_RANGE, DownloadEngine::kMaxJobs, optarg);
                    return false;
                }
                options.jobs = n;
                break;
            case OPT_NUMBERING:
            case OPT_SKIP:
                if (!ParseOnOff(optarg, n)) {
                    error = CliFormat(CLI_NEEDS_ON_OFF,
                                      c == OPT_NUMBERING ? "numbering" : "skip-downloaded", optarg);
                    return false;
                }
                (c == OPT_NUMBERING ? options.numbering : options.skipDownloaded) = n;
                break;
            case OPT_SITE:
                options.site = optarg;
                if (!IsHostAndPort(*options.site)) {
                    error = CliFormat(CLI_SITE_FORM, options.site->c_str());
                    return false;
                }
                break;
            case OPT_LIMIT_RATE: {
                uint64_t rate = 0;
                if (!ParseRate(optarg, rate)) {
                    error = CliFormat(CLI_RATE_FORM, optarg);
                    return false;
                }
                options.limitRate = rate;
                break;
            }
            case OPT_RETRIES:
                if (!ParseNonNegative(optarg, n) || n > kMaxRetries) {
                    error = CliFormat(CLI_RETRIES_RANGE, kMaxRetries, optarg);
                    return false;
                }
                options.retries = n;
                break;
            case OPT_CONFIG:
                options.configFile = optarg;
                break;
            case OPT_NO_CONFIG:
                options.noConfig = true;
                break;
            case OPT_JSON:
                options.json = true;
                break;
            case 'q':
                options.quiet = true;
                break;
            case 'v':
                options.verbose = true;
                break;
            case 'h':
                options.help = true;
                // Returning at once skips the words that follow and the checks after the loop, so
                // "-h" works without an ACCOUNT. A bad option before it still fails.
                return true;
            case 'V':
                options.version = true;
                return true;
            case ':':
                // A value can be missing only when the option is the last word, and optind has
                // then already passed it.
                error = CliFormat(CLI_NEEDS_VALUE, argv[optind - 1]);
                return false;
            default:
                error = CliFormat(CLI_UNKNOWN_OPTION, argv[optind - 1]);
                return false;
        }
    }
    // By now getopt_long has moved the words that are not options to the end of argv, so accounts
    // may stand before, between or after options.
    for (int i = optind; i < argc; ++i) {
        const std::string account = Trimmed(argv[i]);
        if (!CheckAccount(account, error)) return false;
        options.accounts.push_back(account);
    }
    // With an input file the word stays the export file, since the accounts can come from there.
    if (exportWordTaken && options.accounts.empty() && !options.inputFile) {
        // The word after -e was the only ACCOUNT.
        options.accounts.push_back(*options.exportFile);
        options.exportFile = std::string();
    }
    if (options.accounts.empty() && !options.inputFile) {
        error = CliText(CLI_MISSING_ACCOUNT);
        return false;
    }
    // Checked after the loop so that the order of the two options does not matter.
    if (options.configFile && options.noConfig) {
        error = CliText(CLI_CONFIG_CONFLICT);
        return false;
    }
    if (options.json && options.exportFile && *options.exportFile == "-") {
        error = CliText(CLI_JSON_AND_STDOUT);
        return false;
    }
    return true;
}

bool ReadAccountFile(const std::string& path, std::vector<std::string>& accounts,
                     std::string& error) {
    std::ifstream file;
    // For "-" the file stays unopened and `in` refers to std::cin, so the checks below apply to
    // either source.
    if (path != "-") file.open(Utf8Path(path));
    std::istream& in = path == "-" ? std::cin : file;
    if (!in) {
        error = CliFormat(CLI_CANNOT_READ, path.c_str(), std::strerror(errno));
        return false;
    }
    std::string line;
    // Skipped lines count too, so the number in the message is the one an editor shows. Accounts
    // are appended to what the vector holds, and those read before a bad line stay in it.
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string account = Trimmed(line);
        if (account.empty() || account.front() == '#') continue;
        if (!CheckAccount(account, error)) {
            error = path + ":" + std::to_string(number) + ": " + error;
            return false;
        }
        accounts.push_back(account);
    }
    // getline stops at the end of the input as well as on a read error; only the latter sets
    // bad().
    if (in.bad()) {
        error = CliFormat(CLI_CANNOT_READ, path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

bool ParseAlbumList(const std::string& text, int count, std::vector<int>& numbers,
                    std::string& error) {
    numbers.clear();
    // Wraps the reason in a message that quotes the whole list: "1,x" gives "bad album list '1,x':
    // 'x' is not an album number".
    auto fail = [&](const std::string& why) {
        error = CliFormat(CLI_BAD_ALBUM_LIST, text.c_str(), why.c_str());
        return false;
    };
    auto number = [&](const std::string& part, int& value) {
        return ParseNonNegative(part.c_str(), value) && value >= 1;
    };
    size_t pos = 0;
    // "<=" gives the empty item after a trailing comma its turn: in "1," pos becomes 2, the size
    // of the text, and the item "" is refused. An empty list fails the same way.
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        std::string item =
            text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        int first = 0, last = 0;
        size_t dash = item.find('-');
        if (dash == std::string::npos) {
            if (!number(item, first)) return fail(CliFormat(CLI_NOT_AN_ALBUM_NUMBER, item.c_str()));
            last = first;
        } else if (!number(item.substr(0, dash), first) || !number(item.substr(dash + 1), last) ||
                   last < first) {
            return fail(CliFormat(CLI_NOT_A_RANGE, item.c_str()));
        }
        // Checking `last` is enough, because `first` is at least 1 and not above it.
        if (count >= 0 && last > count) return fail(CliFormat(CLI_NO_SUCH_ALBUM, last, count));
        // "5-7,6" with a count of 7 or more gives 5, 6, 7, as the second 6 is already there. When
        // only the form is checked the loop does not run, so a huge range costs nothing.
        for (int n = first; count >= 0 && n <= last; ++n)
            if (std::find(numbers.begin(), numbers.end(), n) == numbers.end()) numbers.push_back(n);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return true;
}
