// veyka-album: the command-line downloader over the same engine, settings file and
// history as the window program.
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "CliOptions.h"
#include "CliText.h"
#include "ConsoleReporter.h"
#include "TerminalText.h"
#include "album/DownloadEngine.h"
#include "album/RunContext.h"
#include "persistence/AppSettings.h"
#include "platform/AtomicFile.h"
#include "platform/Console.h"
#include "platform/FileOps.h"
#include "platform/Interrupts.h"
#include "platform/ProgramFiles.h"
#include "platform/Services.h"
#include "platform/Utf8Path.h"
#include "site/Http.h"
#include "site/RateLimit.h"
#include "site/SiteClient.h"
#include "site/SiteHosts.h"

namespace {

enum ExitStatus {
    EXIT_OK = 0,
    EXIT_SOME_FAILED = 1,
    EXIT_USAGE = 2,
    EXIT_NOTHING_TO_DO = 3,
    EXIT_SITE_UNREACHABLE = 4,
    EXIT_SAVE_FOLDER = 5,
    EXIT_STOPPED = 130,
    EXIT_OUTPUT_CLOSED = 141,
};

// Of two statuses of a run over several accounts, the one to report: a stop above all,
// then the faults of the machine, of the site, failed pictures, and nothing to do.
int Worse(int a, int b) {
    auto rank = [](int status) {
        switch (status) {
            case EXIT_OK:
                return 0;
            case EXIT_NOTHING_TO_DO:
                return 1;
            case EXIT_SOME_FAILED:
                return 2;
            case EXIT_SITE_UNREACHABLE:
                return 3;
            case EXIT_USAGE:
                return 4;
            case EXIT_SAVE_FOLDER:
                return 5;
            default:
                return 6;
        }
    };
    return rank(b) > rank(a) ? b : a;
}

std::atomic<bool> g_stopped{false};

// What the signal watcher stops: the run control of main()'s context while it lives. The
// watcher may still fire while main() returns, so it reaches the control only through
// this, under its lock, and this is never destroyed.
struct InterruptTarget {
    std::mutex mutex;
    RunControl* control = nullptr;
};
InterruptTarget& g_interruptTarget = *new InterruptTarget;

// Points the signal watcher at `control` for as long as it lives.
class InterruptScope {
public:
    explicit InterruptScope(RunControl& control) {
        std::lock_guard lock(g_interruptTarget.mutex);
        g_interruptTarget.control = &control;
    }
    ~InterruptScope() {
        std::lock_guard lock(g_interruptTarget.mutex);
        g_interruptTarget.control = nullptr;
    }
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;
};

// The reader of standard output went away (`| head`): the run stops as at SIGTERM, its
// transfers cancelled, their temporary files removed and the rows of the pictures saved
// kept, and ends with the status a shell gives a pipe's writer killed by SIGPIPE.
std::atomic<bool> g_outputClosed{false};

void OnOutputClosed() {
    if (g_outputClosed.exchange(true)) return;
    g_stopped = true;
    std::lock_guard lock(g_interruptTarget.mutex);
    if (RunControl* control = g_interruptTarget.control) {
        control->CancelTransfers();
        control->Stop();
    }
}

// After a write to standard output: whether it found the reader gone.
void CheckOutput() {
    if (std::ferror(stdout) && errno == EPIPE) OnOutputClosed();
}

int StoppedStatus() { return g_outputClosed ? EXIT_OUTPUT_CLOSED : EXIT_STOPPED; }

// Ctrl-C, SIGTERM and SIGHUP (a closed terminal) stop the run from the first moment: the
// transfers under way are cancelled (their temporary files go with them), no page or picture
// is started any more, and the summary is printed. A second one quits at once, after
// removing the temporary files of transfers still winding down.
void OnInterrupt() {
    if (!g_stopped.exchange(true)) {
        // Below the progress line, which stays as it was at the stop.
        if (StderrIsTerminal()) std::fputs("\n", stderr);
        std::fputs(CliText(CLI_STOPPING), stderr);
        std::lock_guard lock(g_interruptTarget.mutex);
        if (RunControl* control = g_interruptTarget.control) {
            control->CancelTransfers();
            control->Stop();
        }
    } else {
        AtomicFile::DiscardAllOpen();
        std::_Exit(EXIT_STOPPED);
    }
}

void ReportHistoryProblem(const HistoryProblem& problem) {
    if (problem.kind == HistoryProblem::MovedAside)
        std::fputs(CliFormat(CLI_HISTORY_DAMAGED, Printable(problem.path).c_str(),
                             Printable(problem.reason).c_str(), Printable(problem.movedTo).c_str())
                       .c_str(),
                   stderr);
    else
        std::fputs(CliFormat(CLI_HISTORY_NOT_SAVED, Printable(problem.path).c_str(),
                             Printable(problem.reason).c_str())
                       .c_str(),
                   stderr);
}

// One JSON object on one line of standard output, in UTF-8 as it is.
void PrintJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    std::printf("%s\n", Json::writeString(builder, value).c_str());
    std::fflush(stdout);
}

Json::Value PictureJson(const RunTally::Failure& failure) {
    Json::Value picture(Json::objectValue);
    picture["album"] = failure.albumName;
    if (failure.bigUrl.empty()) {
        // A page of the album's list that could not be read.
        picture["page"] = std::atoi(failure.title.c_str());
        picture["missing"] = failure.pictures;
        picture["reason"] = "unreadable page";
        return picture;
    }
    picture["title"] = failure.title;
    picture["address"] = failure.bigUrl;
    picture["reason"] = failure.reason;
    return picture;
}

int Usage(const std::string& error) {
    std::fputs(CliFormat(CLI_TRY_HELP, error.c_str()).c_str(), stderr);
    return EXIT_USAGE;
}

int SaveFolderUnusable(const std::string& path) {
    std::fputs(CliFormat(CLI_SAVE_FOLDER_UNUSABLE, Printable(path).c_str()).c_str(), stderr);
    return EXIT_SAVE_FOLDER;
}

// The account's last line: "done: …", or with --json its JSON object.
void PrintSummary(const ConsoleReporter& reporter, const std::string& account,
                  const std::string& folder, const CliOptions& options) {
    if (options.json) {
        Json::Value summary(Json::objectValue);
        summary["account"] = account;
        summary["albums"] = reporter.albums();
        summary["saved"] = reporter.saved();
        summary["skipped"] = reporter.skipped();
        summary["failed"] = reporter.failed();
        summary["small"] = reporter.small();
        summary["stopped"] = g_stopped.load();
        summary["folder"] = folder;
        Json::Value& notSaved = summary["not_saved"] = Json::Value(Json::arrayValue);
        for (const RunTally::Failure& failure : reporter.Failures())
            notSaved.append(PictureJson(failure));
        Json::Value& small = summary["small_pictures"] = Json::Value(Json::arrayValue);
        for (const RunTally::Failure& picture : reporter.SmallPictures())
            small.append(PictureJson(picture));
        PrintJson(summary);
        CheckOutput();
        return;
    }
    if (reporter.small() > 0 && !options.quiet)
        std::fputs(CliFormat(CLI_SMALL_COUNT, reporter.small()).c_str(), stderr);
    std::printf("done: %d albums, %d saved, %d skipped, %d failed -> %s\n", reporter.albums(),
                reporter.saved(), reporter.skipped(), reporter.failed(), Printable(folder).c_str());
    std::fflush(stdout);
    CheckOutput();
}

Verbosity VerbosityOf(const CliOptions& options) {
    if (options.quiet) return Verbosity::Quiet;
    return options.verbose ? Verbosity::Verbose : Verbosity::Normal;
}

std::string ExportPath(const RunContext& context, const CliOptions& options) {
    return options.exportFile->empty() ? context.files.exportFile : *options.exportFile;
}

// One account from its catalogue to its summary; returns its exit status.
// `exported` tells whether an earlier account wrote to the export file, which this one
// then adds to.
int RunAccount(RunContext& context, AppSettings& settings, const std::string& account,
               const CliOptions& options, bool& exported) {
    // The front end's texts are the reporter's; the services stay quiet.
    context.services.Install(ServiceHandlers{});

    AlbumCatalog catalog;
    TransferLoop catalogLoop(&context.control.CancelFlag());
    // The run's own limits go with the loop that carries every transfer of the account.
    catalogLoop.m_retries = options.retries;
    std::optional<RateLimit> rateLimit;
    if (options.limitRate) catalogLoop.m_rateLimit = &rateLimit.emplace(*options.limitRate);
    // The catalogue alone: the previews are the window's. Each album's first page is asked
    // by the run, beside the pictures of the albums before it.
    const CatalogFetch fetch = ReadCatalog(context.hosts, account, catalog, catalogLoop);
    if (fetch.outcome == CatalogFetch::Catalogue && options.verbose && !options.quiet &&
        !options.list)
        std::fprintf(stderr, "veyka-album: %s\n",
                     Printable(CliFormat(CLI_CATALOGUE_READ, account.c_str(),
                                         static_cast<int>(catalog.size())))
                         .c_str());
    for (size_t i = 0; i < catalog.size(); ++i) catalog[i]->index = static_cast<int32_t>(i);

    if (g_stopped) {
        // Nothing was done for the account, and the summary says so.
        ConsoleReporter nothing({}, Verbosity::Quiet);
        DownloadEngine folder(context, settings);
        PrintSummary(nothing, account,
                     options.exportFile ? ExportPath(context, options) : folder.AccountDir(account),
                     options);
        return StoppedStatus();
    }
    if (fetch.outcome == CatalogFetch::NoAnswer) {
        std::fputs(CliFormat(CLI_SITE_UNREACHABLE, Printable(context.hosts.AlbumSite()).c_str(),
                             Printable(fetch.reason).c_str())
                       .c_str(),
                   stderr);
        return EXIT_SITE_UNREACHABLE;
    }
    if (fetch.outcome != CatalogFetch::Catalogue) {
        std::fputs(CliFormat(CLI_NOT_A_CATALOGUE, Printable(fetch.reason).c_str()).c_str(), stderr);
        return EXIT_SITE_UNREACHABLE;
    }
    if (catalog.empty()) {
        std::fputs(CliFormat(CLI_NO_ALBUMS, Printable(account).c_str()).c_str(), stderr);
        return EXIT_NOTHING_TO_DO;
    }
    if (options.list) {
        if (options.json) {
            for (const auto& album : catalog) {
                Json::Value line(Json::objectValue);
                line["account"] = account;
                line["number"] = album->index + 1;
                line["count"] = album->count;
                line["name"] = album->name;
                line["id"] = album->id;
                PrintJson(line);
            }
            CheckOutput();
            return EXIT_OK;
        }
        if (options.accounts.size() > 1) std::printf("# %s\n", Printable(account).c_str());
        for (const auto& album : catalog)
            std::printf("%d\t%d\t%s\n", album->index + 1, album->count,
                        Printable(album->name).c_str());
        return EXIT_OK;
    }

    std::vector<bool> ticks(catalog.size(), true);
    if (options.albums) {
        std::vector<int> numbers;
        std::string error;
        if (!ParseAlbumList(*options.albums, static_cast<int>(catalog.size()), numbers, error))
            return Usage(Printable(account) + ": " + error);
        ticks.assign(catalog.size(), false);
        for (int n : numbers) ticks[static_cast<size_t>(n - 1)] = true;
    }

    std::map<const AlbumInfo*, int> announced;
    for (size_t i = 0; i < catalog.size(); ++i)
        if (ticks[i]) announced[catalog[i].get()] = catalog[i]->count;
    ConsoleReporter counts(announced, VerbosityOf(options));
    counts.m_outputClosed = OnOutputClosed;
    ServiceHandlers runHandlers;
    runHandlers.notice = [&counts](int code, const std::string& text) {
        counts.OnNotice(code, text);
    };
    // The command line opens neither the account folder nor the export file.
    context.services.Install(runHandlers);

    RunRequest request = RunRequest::FromSettings(settings);
    request.account = account;
    for (size_t i = 0; i < catalog.size(); ++i)
        if (ticks[i]) request.albums.push_back(catalog[i].get());
    DownloadEngine engine(context, settings);
    // The reporter tells each event itself, and the done: line the end.
    engine.m_observer = &counts;
    engine.m_frontLoop = &catalogLoop;

    if (options.exportFile) {
        const bool toOutput = *options.exportFile == "-";
        request.work = WORKER_EXPORT;
        request.exportPath = *options.exportFile;
        if (toOutput) request.exportStream = stdout;
        request.exportAppend = exported;
        exported = true;
        engine.Run(request);
        counts.FinishLine();
        if (toOutput) {
            CheckOutput();
            if (!options.quiet)
                std::fputs(
                    CliFormat(CLI_EXPORTED_TO_STDOUT, counts.albums(), counts.addresses()).c_str(),
                    stderr);
        } else if (options.json) {
            Json::Value summary(Json::objectValue);
            summary["account"] = account;
            summary["albums"] = counts.albums();
            summary["addresses"] = counts.addresses();
            summary["failed"] = counts.failed();
            summary["file"] = ExportPath(context, options);
            PrintJson(summary);
            CheckOutput();
        } else {
            std::printf("done: %d albums, %d addresses -> %s\n", counts.albums(),
                        counts.addresses(), Printable(ExportPath(context, options)).c_str());
            std::fflush(stdout);
            CheckOutput();
        }
        if (g_stopped) return StoppedStatus();
        if (engine.m_exportFailed) {
            std::fputs(CliFormat(CLI_CANNOT_WRITE, Printable(ExportPath(context, options)).c_str(),
                                 engine.m_exportError.c_str())
                           .c_str(),
                       stderr);
            return EXIT_SOME_FAILED;
        }
        return counts.failed() > 0 ? EXIT_SOME_FAILED : EXIT_OK;
    }

    engine.Run(request);
    counts.FinishLine();
    // The pictures are there, but a later run would fetch them again.
    const bool historyLost = settings.HistoryRowsNotWritten() > 0;
    if (counts.nothingToDoCode() == NOTICE_SAVE_DIR_MISSING)
        return SaveFolderUnusable(settings.SavePath());
    if (counts.nothingToDoCode() != 0) return EXIT_NOTHING_TO_DO;
    PrintSummary(counts, account, engine.AccountDir(account), options);
    if (g_stopped) return StoppedStatus();
    return counts.failed() > 0 || historyLost ? EXIT_SOME_FAILED : EXIT_OK;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    SetCliLanguage(CliLanguageFromEnvironment());
    PrepareConsoleOutput();

    // Ends with main(), which lets the cache put down what it has not yet written; the
    // signal watcher reaches it only while the scope below lasts.
    RunContext context;
    InterruptScope interrupts(context.control);
    // Before any thread starts, and at once, so that no stop waits for the first request
    // to end.
    WatchInterrupts(OnInterrupt);
    // A closed standard output is found by the write that fails, and stops the run in order.
    IgnoreBrokenPipes();
    // The lines a script reads come as they are written, also through a pipe.
    if (!StdoutIsTerminal()) std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    AppSettings settings;

    CliOptions options;
    std::string error;
    std::vector<std::string> arguments = ProgramArguments(argc, argv);
    std::vector<char*> argumentPointers;
    for (std::string& argument : arguments) argumentPointers.push_back(argument.data());
    argumentPointers.push_back(nullptr);
    if (!ParseCliOptions(static_cast<int>(arguments.size()), argumentPointers.data(), options,
                         error))
        return Usage(error);
    context.UseFiles(DecideProgramFiles());
    settings.UseProgramFiles(context.files);
    if (options.configFile) settings.cfgPath = *options.configFile;
    // Which settings file a run reads: told with the help and the version, whose first
    // line scripts read.
    const std::string settingsLine =
        options.noConfig ? std::string(CliText(CLI_NO_SETTINGS_FILE))
                         : CliFormat(CLI_SETTINGS_FILE, Printable(settings.SettingsPath()).c_str());
    if (options.help) {
        std::fputs(CliText(CLI_USAGE), stdout);
        std::fputs(("\n" + settingsLine).c_str(), stdout);
        return EXIT_OK;
    }
    if (options.version) {
        std::printf("veyka-album %s\n", VEYKA_APP_VERSION);
        std::fputs(settingsLine.c_str(), stdout);
        return EXIT_OK;
    }
    if (options.inputFile && !ReadAccountFile(*options.inputFile, options.accounts, error))
        return Usage(error);
    if (options.accounts.empty())
        return Usage(CliFormat(CLI_NO_ACCOUNT_IN, options.inputFile->c_str()));
    // A settings file the user named must be there: its absence is no reason for defaults.
    if (options.configFile && fileops::IsMissing(*options.configFile))
        return Usage(CliFormat(CLI_NO_CONFIG_FILE, Printable(*options.configFile).c_str(),
                               std::strerror(ENOENT)));

    settings.Load(&context.hosts, !options.noConfig);
    if (options.configFile && !settings.LoadProblem().empty())
        return Usage(CliFormat(CLI_NO_CONFIG_FILE, Printable(*options.configFile).c_str(),
                               settings.LoadProblem().c_str()));
    if (!settings.LoadProblem().empty())
        std::fputs(CliFormat(CLI_SETTINGS_IGNORED, Printable(settings.SettingsPath()).c_str(),
                             settings.LoadProblem().c_str())
                       .c_str(),
                   stderr);
    settings.SetHistoryProblemHandler(ReportHistoryProblem);
    // Options override the settings for this run only; the settings file is never saved.
    if (options.outDir) settings.SetSavePath(*options.outDir);
    if (options.mode) settings.downstyle = *options.mode;
    if (options.timeout) settings.downtimeout = *options.timeout;
    if (options.sleep) settings.downsleep = *options.sleep;
    if (options.jobs) settings.downjobs = *options.jobs;
    if (options.numbering) settings.needno = *options.numbering;
    if (options.skipDownloaded) settings.dupfilter = *options.skipDownloaded;
    if (options.site) {
        SiteHosts hosts = context.hosts.Current();
        hosts.albumSite = *options.site;
        context.hosts.Set(hosts);
    }
    const bool downloading = !options.list && !options.exportFile;
    if (downloading) {
        // Checked before the site is asked; the installed program's default folder is made
        // on first use, as a run would make it, and a folder named with -o is made as the
        // user asked for it.
        PrepareDefaultSaveDir(context.files, settings.SavePath());
        if (options.outDir) {
            std::error_code ignored;
            std::filesystem::create_directories(Utf8Path(*options.outDir), ignored);
        }
        if (!fileops::IsWritableFolder(settings.SavePath()))
            return SaveFolderUnusable(settings.SavePath());
    }

    int status = EXIT_OK;
    bool exported = false;
    for (const std::string& account : options.accounts) {
        status = Worse(status, RunAccount(context, settings, account, options, exported));
        if (g_stopped) return StoppedStatus();
    }
    return status;
}
