#include "CliOptions.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

const char* const kCliUsage =
    "Usage: veyka-album [OPTIONS] ACCOUNT\n"
    "Download the photo albums of a Veyka account.\n"
    "\n"
    "  -l, --list                   print the catalogue and exit: one line per album,\n"
    "                               \"<number>\\t<count>\\t<name>\"\n"
    "  -a, --albums LIST            albums to take by catalogue number, e.g. 1,3,5-7\n"
    "                               (default: all)\n"
    "  -e, --export[=FILE]          write the full-size addresses instead of downloading\n"
    "                               (default: the export file beside the program)\n"
    "  -o, --out DIR                save directory for this run (default: setting \"savepath\")\n"
    "  -m, --mode cached|steady|direct   download mode for this run (default: \"downstyle\")\n"
    "  -t, --timeout SECONDS        (default: \"downtimeout\")\n"
    "  -s, --sleep SECONDS          pause before every picture (default: \"downsleep\")\n"
    "      --numbering on|off       (default: \"needno\")\n"
    "      --skip-downloaded on|off (default: \"dupfilter\")\n"
    "      --site HOST[:PORT]       album site host for this run (default: configured host)\n"
    "  -q, --quiet                  only errors and the final line\n"
    "  -h, --help                   show this help\n"
    "  -V, --version                show the version\n"
    "\n"
    "Exit status: 0 all pictures saved, 1 some failed, 2 usage error, 3 nothing to do.\n";

namespace {

bool ParseNonNegative(const char* text, int& value) {
    if (text == nullptr || *text == '\0') return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < 0 || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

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

}  // namespace

bool ParseCliOptions(int argc, char** argv, CliOptions& options, std::string& error) {
    static const option kLong[] = {
        {"list", no_argument, nullptr, 'l'},
        {"albums", required_argument, nullptr, 'a'},
        {"export", optional_argument, nullptr, 'e'},
        {"out", required_argument, nullptr, 'o'},
        {"mode", required_argument, nullptr, 'm'},
        {"timeout", required_argument, nullptr, 't'},
        {"sleep", required_argument, nullptr, 's'},
        {"numbering", required_argument, nullptr, OPT_NUMBERING},
        {"skip-downloaded", required_argument, nullptr, OPT_SKIP},
        {"site", required_argument, nullptr, OPT_SITE},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    optind = 1;
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":la:e::o:m:t:s:qhV", kLong, nullptr)) != -1) {
        int n = 0;
        switch (c) {
            case 'l':
                options.list = true;
                break;
            case 'a':
                options.albums = optarg;
                break;
            case 'e':
                options.exportAddresses = true;
                if (optarg) options.exportFile = optarg;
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
                if (!ParseNonNegative(optarg, n)) {
                    error = std::string("--") + (c == 't' ? "timeout" : "sleep") +
                            " needs a whole number of seconds, not '" + optarg + "'";
                    return false;
                }
                (c == 't' ? options.timeout : options.sleep) = n;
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
    if (optind >= argc) {
        error = "missing ACCOUNT";
        return false;
    }
    if (argc - optind > 1) {
        error = std::string("unexpected argument: ") + argv[optind + 1];
        return false;
    }
    options.account = argv[optind];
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
        if (last > count)
            return fail("album " + std::to_string(last) + " does not exist (the account has " +
                        std::to_string(count) + ")");
        for (int n = first; n <= last; ++n)
            if (std::find(numbers.begin(), numbers.end(), n) == numbers.end()) numbers.push_back(n);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return true;
}
