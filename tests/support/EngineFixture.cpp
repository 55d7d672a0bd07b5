/*
 * Supplies the download engine's tests with album data, a simulated site and ways to look at the
 * result. SetUp starts the simulator, points the context's hosts at it and installs handlers that
 * record what the services report. A test then calls Serve, LoadCatalog and RunEngine in that
 * order, and compares the saved files through FilesBelow or Tree. During a run the Recorder notes
 * the pictures started and finished, and locks guard the recorded lists.
 */
#include "support/EngineFixture.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <random>

#include "RunTexts.h"
#include "platform/Services.h"
#include "platform/Utf8Path.h"
#include "site/SiteClient.h"
#include "site/SiteHosts.h"

namespace fs = std::filesystem;

SimAlbum TextAlbum(const std::string& id, const std::string& name,
                   const std::vector<std::string>& titles) {
    SimAlbum album;
    album.id = id;
    album.name = name;
    album.countText = std::to_string(titles.size());
    for (size_t i = 0; i < titles.size(); ++i) {
        SimPicture p;
        p.id = id + "-" + std::to_string(i);
        p.title = titles[i];
        p.bigBody = "BIG:" + id + ":" + std::to_string(i);
        p.smallBody = "SMALL:" + id + ":" + std::to_string(i);
        album.pictures.push_back(p);
    }
    return album;
}

// The same seed gives the same bytes on every platform, because the standard fixes the sequence of
// mt19937.
std::string RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xff);
    return bytes;
}

SimAlbum RandomAlbum(const std::string& id, const std::string& name, int count, size_t size) {
    // Goes on counting across calls, two seeds per picture, so bodies differ between albums too.
    // What an album contains thus depends on the calls made before it in the same process.
    static uint32_t seed = 1;
    SimAlbum album;
    album.id = id;
    album.name = name;
    album.countText = std::to_string(count);
    for (int i = 0; i < count; ++i) {
        SimPicture p;
        p.id = id + "-" + std::to_string(i);
        p.title = std::to_string(i + 1);
        p.title.insert(0, 1, 'p');  // not "p" + text: g++ 12 warns falsely on it at -O3
        p.bigBody = RandomBytes(size, seed++);
        // A quarter of the full size: 512 bytes give a small body of 128.
        p.smallBody = RandomBytes(size / 4, seed++);
        album.pictures.push_back(p);
    }
    return album;
}

const std::vector<std::string>& HostileNames() {
    // Covers path parts that climb out of a folder, broken UTF-8, overlong names, Windows device
    // names and control characters. The names with a zero byte need an explicit length
    // ("cut\0short" is 3 + 1 + 5 = 9), or the string would end at the zero.
    static const std::vector<std::string> names = {
        "..",
        ".",
        ". .",
        "***",
        "../../escape",
        "/etc/passwd",
        "..\\..\\windows",
        "a/../../b",
        "\xff\xfe\xfd",
        "ok\xc3",
        "\xe4\xb8",
        "\xc0\xaf\xc0\xae\xc0\xae",
        "...   ",
        std::string(300, 'x'),
        std::string(100, '\xe4') + "/" + std::string(200, 'y'),
        "CON",
        "nul\tname",
        " \r\n ",
        std::string("cut\0short", 9),
        std::string("\0", 1),
        "\x1b]0;retitled\x07\x1b[2J",
        "del\x7f\x01\x1f",
    };
    return names;
}

std::vector<SimAlbum> HostileAlbums(const std::string& idPrefix) {
    const std::vector<std::string>& names = HostileNames();
    std::vector<SimAlbum> albums;
    for (size_t i = 0; i < names.size(); ++i) {
        SimAlbum album = RandomAlbum(idPrefix + std::to_string(i), names[i], 2, 512);
        // Titles come from the names after the album's own, wrapping at the end: of the 22 names,
        // album 21 takes 22 % 22 = 0 and then 1. Every name is thus used once for an album and
        // twice for pictures.
        for (size_t k = 0; k < album.pictures.size(); ++k)
            album.pictures[k].title = names[(i + k + 1) % names.size()];
        albums.push_back(album);
    }
    return albums;
}

// Accepts only the 8-4-4-4-12 form in lower case. The separate upper-case check is needed because
// isxdigit also takes A to F.
bool IsGuid(const std::string& s) {
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash != (s[i] == '-')) return false;
        // The cast matters for bytes above 127, since a negative value is undefined for the
        // character functions.
        if (!dash && !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
        if (std::isupper(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

void Recorder::OnPhotosListed(const AlbumInfo&, int) {
    std::lock_guard lock(mutex);
    ++listed;
}

void Recorder::OnPictureStart(const PhotoInfo& photo, int, int) {
    std::lock_guard lock(mutex);
    started.push_back(photo.title);
}

void Recorder::OnPictureDone(const PhotoInfo& photo, const std::string& path,
                             PictureOutcome outcome) {
    // The count is taken under the lock but the callback runs after its release, so the callback
    // may call DoneCount or Count, which take the same lock.
    size_t n;
    {
        std::lock_guard lock(mutex);
        done.push_back({photo, path, outcome});
        n = done.size();
    }
    if (onDone) onDone(static_cast<int>(n));
}

void Recorder::Clear() {
    std::lock_guard lock(mutex);
    started.clear();
    done.clear();
    listed = 0;
}

size_t Recorder::StartedCount() {
    std::lock_guard lock(mutex);
    return started.size();
}

size_t Recorder::DoneCount() {
    std::lock_guard lock(mutex);
    return done.size();
}

int Recorder::Count(PictureOutcome outcome) {
    std::lock_guard lock(mutex);
    return static_cast<int>(std::count_if(
        done.begin(), done.end(), [&](const FinishedPicture& f) { return f.outcome == outcome; }));
}

void EngineTest::SetUp() {
    SandboxTest::SetUp();
    context.UseFiles(SandboxFiles());
    // Must come before the hosts are set, because port 0 means the real port is known only after
    // the start.
    ASSERT_NE(sim.Start(0), 0);
    SiteHosts hosts;
    hosts.albumSite = sim.HostPort();
    context.hosts.Set(hosts);
    settings = std::make_unique<AppSettings>(SandboxFiles());
    ServiceHandlers h;
    // This handler and the two below write to the fixture's lists under one mutex, so reports from
    // several threads do not collide.
    h.notice = [this](int code, const std::string& text) {
        std::lock_guard lock(serviceMutex);
        notices.emplace_back(code, text);
    };
    h.statusText = [this](const std::string& text, int) {
        std::lock_guard lock(serviceMutex);
        statusTexts.push_back(text);
    };
    h.openPath = [this](const std::string& path) {
        std::lock_guard lock(serviceMutex);
        opened.push_back(path);
    };
    context.services.Install(h);
}

void EngineTest::TearDown() {
    sim.Stop();
    SandboxTest::TearDown();
}

void EngineTest::Serve(const std::string& account, std::vector<SimAlbum> albums) {
    // Keeps a copy of each picture by id for later comparison, before the albums are moved away. A
    // repeated id replaces the earlier picture.
    for (const SimAlbum& album : albums)
        for (const SimPicture& p : album.pictures) pictures[p.id] = p;
    SimAccount data;
    data.albums = std::move(albums);
    sim.SetAccount(account, data);
}

void EngineTest::LoadCatalog(const std::string& account) {
    list.catalog.clear();
    FetchCatalog(context.hosts, account, list.catalog);
    // Each album's index is its place in the catalogue, and every album starts out ticked.
    for (size_t i = 0; i < list.catalog.size(); ++i) list.catalog[i]->index = static_cast<int>(i);
    list.ticks.assign(list.catalog.size(), true);
}

// A tick beyond the end of the catalogue gives a null pointer: two albums with ticks {true, false,
// true} yield the first album and a null. The pointers are borrowed and last only until
// LoadCatalog clears the catalogue.
std::vector<const AlbumInfo*> TickedList::Ticked() const {
    std::vector<const AlbumInfo*> albums;
    for (size_t r = 0; r < ticks.size(); ++r)
        if (ticks[r]) albums.push_back(r < catalog.size() ? catalog[r].get() : nullptr);
    return albums;
}

void EngineTest::RunEngine(const std::string& account, WorkerMode mode) {
    DownloadEngine engine(context, *settings);
    // The saved settings come first, and the test's account, ticked albums and mode are laid over
    // them.
    RunRequest request = RunRequest::FromSettings(*settings);
    request.account = account;
    request.albums = list.Ticked();
    request.work = mode;
    RunStatusTexts texts(context.services, &recorder);
    engine.m_observer = &texts;
    // Notes the length of each pause and returns at once, so that pauses cost the tests no time
    // and can be checked afterwards.
    engine.m_sleep = [this](std::chrono::milliseconds ms) {
        std::lock_guard lock(serviceMutex);
        sleeps.push_back(ms.count());
    };
    engine.Run(request);
    // The cache's thread may still be copying the run's pictures: Windows removes no folder
    // while a file in it is open, and the tests clear their folders between runs.
    context.cache.WaitIdle();
}

std::vector<std::string> EngineTest::FilesBelow(const std::string& root, const std::string& base) {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(Utf8Path(root))) {
        if (!e.is_regular_file()) continue;
        // The generic form has forward slashes on Windows too. Its char8_t text is copied byte by
        // byte into a plain UTF-8 string.
        const std::u8string name = fs::relative(e.path(), Utf8Path(base)).generic_u8string();
        out.emplace_back(name.begin(), name.end());
    }
    // The directory iterator promises no order, so sorting makes the list comparable.
    std::sort(out.begin(), out.end());
    return out;
}

std::string EngineTest::WithoutGuids(const std::string& path) {
    constexpr size_t kGuidLength = 36;
    std::string out;
    for (size_t i = 0; i < path.size();) {
        // Tries each position with at least 36 characters left. A match becomes "<guid>" and is
        // skipped whole, so "a/" plus a GUID plus ".jpg" gives "a/<guid>.jpg".
        if (i + kGuidLength <= path.size() && IsGuid(path.substr(i, kGuidLength))) {
            out += "<guid>";
            i += kGuidLength;
        } else {
            out += path[i++];
        }
    }
    return out;
}

// A multiset, because two files can have the same name once their GUIDs are replaced, and both
// must count. `root` must end with a slash, as the relative names are appended to it directly.
std::multiset<std::pair<std::string, std::string>> EngineTest::Tree(const std::string& root) {
    std::multiset<std::pair<std::string, std::string>> tree;
    for (const std::string& f : FilesBelow(root, root))
        tree.emplace(WithoutGuids(f), ReadWholeFile(root + f));
    return tree;
}
