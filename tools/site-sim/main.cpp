// veyka-site-sim: the local album site for the demo, the tests and the benchmarks.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "SimControl.h"
#include "SiteSim.h"

namespace {

// Turns the command line into one running server and keeps it up until SIGINT or SIGTERM. Most
// options act on the simulator as soon as they are read; the port, the credentials and the
// download texts are gathered first and applied after the loop. With --control a lender listens in
// place of that simulator, which is still configured but never started. The exit status is 2 for
// bad usage, 1 when a folder, file or port can't be used, and 0 after a signal or --help.
const char* const kUsage =
    "usage: veyka-site-sim [options]\n"
    "  --port N             listen on 127.0.0.1:N (0, the default, picks a free port)\n"
    "  --root DIR           serve DIR/<account>/<album>/<pictures> instead of the demo account\n"
    "  --picture-base URL   put URL in front of picture paths (e.g. a web server on the same "
    "tree)\n"
    "  --version V          the version the update descriptor announces (default 2.12)\n"
    "  --download FILE      serve FILE at the descriptor's download addresses\n"
    "  --download-sig FILE  serve FILE at those addresses + \".minisig\"\n"
    "  --delay-ms N         wait N milliseconds before every answer\n"
    "  --big-status CODE    answer every full-size picture with CODE (e.g. 404, 500)\n"
    "  --prefix             put text before the JSON answers\n"
    "  --cut-after N        end picture bodies after N bytes\n"
    "  --require-auth       pictures ask for Basic credentials\n"
    "  --auth-user U        the user name asked for (default veyka)\n"
    "  --auth-password P    the password asked for (default secret)\n"
    "  --control            lend a simulator of its own to every connection on the port, "
    "driven\n"
    "                       by JSON lines (for the Windows tests under Wine); the options "
    "above\n"
    "                       are then ignored\n"
    "  --help               this text\n"
    "Prints \"listening on 127.0.0.1:<port>\" when ready; ends on SIGINT or SIGTERM.\n";

// Accepts text only if strtol consumes it to the end: "80" passes, while "80x" stops at the x and
// "" yields no digits, so both fail. Leading blanks and a minus sign pass, so callers check ranges
// themselves. `value` is written even when the result is false.
bool ParseLong(const char* text, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    // Blocked before any thread starts so that every thread inherits the mask and the
    // signal is taken only by sigwait below.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    SiteSim sim;
    long port = 0;
    bool control = false;
    std::string user = "veyka", password = "secret";
    std::string downloadBody, downloadSignature;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char*& out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "veyka-site-sim: %s needs a value\n%s", arg.c_str(), kUsage);
                std::exit(2);
            }
            // Advances the loop's own index, so the value isn't read again as an option. Whatever
            // comes next is taken, even if it starts with dashes: "--version --prefix" announces
            // "--prefix".
            out = argv[++i];
        };
        auto number = [&](long& out) {
            const char* text = nullptr;
            value(text);
            if (!ParseLong(text, out)) {
                std::fprintf(stderr, "veyka-site-sim: %s needs a number\n", arg.c_str());
                std::exit(2);
            }
        };
        const char* text = nullptr;
        long n = 0;
        // Acts at once: options before it have been handled, those after it are never looked at.
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--control") {
            control = true;
        } else if (arg == "--port") {
            number(port);
        } else if (arg == "--root") {
            value(text);
            if (!sim.LoadFolder(text)) {
                std::fprintf(stderr, "veyka-site-sim: %s is not a folder\n", text);
                return 1;
            }
        } else if (arg == "--picture-base") {
            value(text);
            sim.SetPictureBase(text);
        } else if (arg == "--version") {
            value(text);
            sim.SetAnnouncedVersion(text);
        } else if (arg == "--download" || arg == "--download-sig") {
            value(text);
            // Binary mode keeps the bytes as they are on disk. An empty file opens without error
            // and then counts as if the option had not been given.
            std::ifstream in(text, std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "veyka-site-sim: cannot read %s\n", text);
                return 1;
            }
            (arg == "--download" ? downloadBody : downloadSignature)
                .assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else if (arg == "--delay-ms") {
            number(n);
            sim.Faults().delayMs = static_cast<int>(n);
        } else if (arg == "--big-status") {
            number(n);
            sim.Faults().bigStatus = static_cast<int>(n);
        } else if (arg == "--prefix") {
            sim.Faults().prefixBeforeMarker = true;
        } else if (arg == "--cut-after") {
            number(n);
            sim.Faults().cutAfterBytes = n;
        } else if (arg == "--require-auth") {
            sim.Faults().requireAuth = true;
        } else if (arg == "--auth-user") {
            value(text);
            user = text;
        } else if (arg == "--auth-password") {
            value(text);
            password = text;
        } else {
            std::fprintf(stderr, "veyka-site-sim: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    // Set together after the loop because either option may come alone or in any order; the one
    // not given keeps its default.
    sim.Faults().SetCredentials(user, password);
    if (!downloadBody.empty() || !downloadSignature.empty())
        sim.SetDownload(downloadBody, downloadSignature);

    // Checked while still a long: cast first, 4294967297 would shrink to port 1 where int has 32
    // bits.
    if (port < 0 || port > 65535) {
        std::fprintf(stderr, "veyka-site-sim: bad port %ld\n", port);
        return 2;
    }
    SimControl lender;
    const int bound =
        control ? lender.Start(static_cast<int>(port)) : sim.Start(static_cast<int>(port));
    if (bound == 0) {
        std::fprintf(stderr, "veyka-site-sim: cannot listen on 127.0.0.1:%ld\n", port);
        return 1;
    }
    std::printf("listening on 127.0.0.1:%d\n", bound);
    // When stdout is a pipe the line would otherwise stay in the buffer while main sleeps in
    // sigwait, and a parent process waiting to learn the port would hang.
    std::fflush(stdout);

    int received = 0;
    // A signal that came during start-up has stayed pending since the mask was set, so this then
    // returns at once.
    sigwait(&signals, &received);
    lender.Stop();
    sim.Stop();
    return 0;
}
