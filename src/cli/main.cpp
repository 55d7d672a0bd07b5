// veyka-album: the command-line downloader over the same engine, settings file and
// history as the window program.
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <thread>
#include <vector>

#include "CliOptions.h"
#include "ConsoleReporter.h"
#include "album/DownloadEngine.h"
#include "album/DownloadGate.h"
#include "persistence/AppSettings.h"
#include "platform/Services.h"
#include "platform/TextUtil.h"
#include "site/Http.h"
#include "site/SiteClient.h"
#include "site/SiteHosts.h"

namespace {

enum ExitStatus { EXIT_OK = 0, EXIT_SOME_FAILED = 1, EXIT_USAGE = 2, EXIT_NOTHING_TO_DO = 3 };

// The catalogue as a plain list with one tick per album.
class VectorAlbumList : public AlbumListSource {
public:
    VectorAlbumList(const AlbumCatalog& catalog, std::vector<bool> ticks)
        : m_catalog(catalog), m_ticks(std::move(ticks)) {}
    int RowCount() override { return static_cast<int>(m_catalog.size()); }
    bool IsRowTicked(int row) override { return m_ticks[static_cast<size_t>(row)]; }
    const AlbumInfo* RowAlbum(int row) override {
        return m_catalog[static_cast<size_t>(row)].get();
    }

private:
    const AlbumCatalog& m_catalog;
    std::vector<bool> m_ticks;
};

// Ctrl-C stops the run through the engine's own stop (the picture in progress finishes
// and the summary is printed); a second Ctrl-C ends at once. The signal is taken by a
// thread of its own, so the stop runs in ordinary code, not in a signal handler.
void StartInterruptWatcher(sigset_t signals) {
    std::thread([signals] {
        int count = 0;
        for (;;) {
            int sig = 0;
            if (sigwait(&signals, &sig) != 0) continue;
            if (++count == 1) {
                std::fprintf(stderr,
                             "\nstopping after the current picture (Ctrl-C again to quit)\n");
                StopDownload();
            } else {
                _exit(128 + sig);
            }
        }
    }).detach();
}

int Usage(const std::string& error) {
    std::fprintf(stderr, "veyka-album: %s\nTry 'veyka-album --help'.\n", error.c_str());
    return EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");

    // Blocked before any thread starts, so every thread inherits the mask and the
    // watcher is the only one to receive them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    CliOptions options;
    std::string error;
    if (!ParseCliOptions(argc, argv, options, error)) return Usage(error);
    if (options.help) {
        std::fputs(kCliUsage, stdout);
        return EXIT_OK;
    }
    if (options.version) {
        std::printf("veyka-album %s\n", VEYKA_APP_VERSION);
        return EXIT_OK;
    }
    const std::string account = Trim(options.account);
    if (account.empty()) return Usage("ACCOUNT is empty");

    theSettings.Load();
    // Options override the settings for this run only; the settings file is never saved.
    if (options.outDir) theSettings.SetSavePath(*options.outDir);
    if (options.mode) theSettings.downstyle = *options.mode;
    if (options.timeout) theSettings.downtimeout = *options.timeout;
    if (options.sleep) theSettings.downsleep = *options.sleep;
    if (options.numbering) theSettings.needno = *options.numbering;
    if (options.skipDownloaded) theSettings.dupfilter = *options.skipDownloaded;
    if (options.site) {
        SiteHosts hosts = CurrentHosts();
        hosts.albumSite = *options.site;
        SetHosts(hosts);
    }

    // The catalogue.
    ServiceHandlers fetchHandlers;
    if (!options.quiet && !options.list)
        fetchHandlers.statusText = [](const std::string& text, int) {
            std::printf("%s\n", text.c_str());
        };
    InstallServiceHandlers(fetchHandlers);
    AlbumCatalog catalog;
    FetchCatalog(account, catalog);
    for (size_t i = 0; i < catalog.size(); ++i) catalog[i]->index = static_cast<int32_t>(i);
    if (catalog.empty()) {
        std::fprintf(stderr, "%s\n", kEmptyCatalogText);
        return EXIT_NOTHING_TO_DO;
    }
    if (options.list) {
        for (const auto& album : catalog)
            std::printf("%d\t%d\t%s\n", album->index + 1, album->count, album->name.c_str());
        return EXIT_OK;
    }

    std::vector<bool> ticks(catalog.size(), true);
    int chosen = static_cast<int>(catalog.size());
    if (options.albums) {
        std::vector<int> numbers;
        if (!ParseAlbumList(*options.albums, static_cast<int>(catalog.size()), numbers, error))
            return Usage(error);
        ticks.assign(catalog.size(), false);
        for (int n : numbers) ticks[static_cast<size_t>(n - 1)] = true;
        chosen = static_cast<int>(numbers.size());
    }

    ConsoleReporter reporter(chosen, options.quiet);
    ServiceHandlers runHandlers;
    runHandlers.statusText = [&reporter](const std::string& text, int) {
        reporter.OnStatusText(text);
    };
    runHandlers.notice = [&reporter](int code, const std::string& text) {
        reporter.OnNotice(code, text);
    };
    // The command line opens neither the account folder nor the export file.
    InstallServiceHandlers(runHandlers);
    SetThreadDownloadProgress(
        [&reporter](uint64_t received, uint64_t total) { reporter.OnBytes(received, total); });

    VectorAlbumList list(catalog, ticks);
    DownloadEngine engine(list, theSettings);
    engine.m_albumAccount = account;
    engine.m_observer = &reporter;
    StartInterruptWatcher(signals);

    if (options.exportAddresses) {
        std::string exportPath = DownloadEngine::ExportFilePath();
        if (options.exportFile) {
            engine.m_exportPath = *options.exportFile;
            exportPath = *options.exportFile;
        }
        engine.RunWorker(WORKER_EXPORT);
        reporter.FinishLine();
        std::printf("done: %d albums, %d addresses -> %s\n", reporter.albums(),
                    reporter.addresses(), exportPath.c_str());
        return engine.m_exportFailed ? EXIT_SOME_FAILED : EXIT_OK;
    }

    engine.RunWorker(WORKER_DOWNLOAD);
    reporter.FinishLine();
    if (reporter.nothingToDoCode() != 0) return EXIT_NOTHING_TO_DO;
    std::printf("done: %d albums, %d saved, %d skipped, %d failed -> %s\n", reporter.albums(),
                reporter.saved(), reporter.skipped(), reporter.failed(),
                engine.AccountDir().c_str());
    std::fflush(stdout);
    return reporter.failed() > 0 ? EXIT_SOME_FAILED : EXIT_OK;
}
