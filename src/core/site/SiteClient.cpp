#include "site/SiteClient.h"

#include <curl/curl.h>
#include <json/json.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Services.h"
#include "platform/TextUtil.h"
#include "site/Http.h"
#include "site/SiteHosts.h"

namespace {

constexpr int32_t kRequestSeconds = 10;
constexpr const char* kPageStamp = "1273845600";

// Query values are escaped so that an account or id holding "&", "#", blanks or
// non-ASCII characters stays one value; letters and digits pass unchanged.
std::string EscapeQueryValue(const std::string& value) {
    std::unique_ptr<char, decltype(&curl_free)> escaped(
        curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size())), &curl_free);
    return escaped ? std::string(escaped.get()) : std::string();
}

std::string CatalogAddress(const std::string& site, const std::string& account) {
    return "http://" + site + "/?u=" + EscapeQueryValue(account) +
           "&c=photo&a=getdata&gid=0&total=0&page=0";
}

std::string PageAddress(const std::string& site, const std::string& account, const AlbumInfo& album,
                        int page) {
    return "http://" + site + "/?u=" + EscapeQueryValue(account) +
           "&c=photo&a=getdata&gid=" + EscapeQueryValue(album.id) +
           "&total=" + std::to_string(album.count) + "&page=" + std::to_string(page) +
           "&t=" + kPageStamp;
}

enum class Answer { NoMarker, NotParsed, Parsed };

bool HexValue(const std::string& text, size_t at, unsigned& value) {
    if (at + 4 > text.size()) return false;
    value = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        value = value * 16 + digit;
    }
    return true;
}

bool IsHighSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Parses an ended text request's answer from the marker on. Whatever follows the first
// complete JSON value (a second document, a trailing comment, HTML) is ignored. `why`,
// when given, says what kept an answer from being parsed; `answered` whether the site
// answered at all.
Answer ParseAnswer(const HttpResult& info, std::string& text, Json::Value& root,
                   std::string* why = nullptr, bool* answered = nullptr) {
    // A failed request leaves the text empty.
    const bool gotAnswer = TakeTextAnswer(info, text) != HTTP_FAILED;
    // An answer too big to hold came all the same: the site is there, its answer is wrong.
    if (answered) *answered = gotAnswer || info.tooLarge;
    const size_t marker = text.find(kCatalogMarker);
    if (marker == std::string::npos) {
        if (why)
            *why = !gotAnswer ? info.reason
                   : info.status < 200 || info.status > 299
                       ? "HTTP status " + std::to_string(info.status)
                       : "the answer holds no catalogue";
        return Answer::NoMarker;
    }

    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    builder["failIfExtra"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    ReplaceLoneSurrogateEscapes(text);
    const char* begin = text.data() + marker;
    const char* end = text.data() + text.size();
    // The reader throws instead of failing for some answers (nesting beyond its stack
    // limit); an answer from outside must never end the program.
    try {
        if (!reader->parse(begin, end, &root, &errors) || !root.isObject()) {
            if (why) *why = "the answer is not readable JSON";
            return Answer::NotParsed;
        }
    } catch (const std::exception&) {
        root = Json::Value();
        if (why) *why = "the answer is not readable JSON";
        return Answer::NotParsed;
    }
    return Answer::Parsed;
}

// A page's request: asked again like a picture when its answer is worth asking again.
HttpRequest PageRequest(const std::string& address, std::string& text,
                        const TransferAbortCheck& abort) {
    HttpRequest request = TextRequest(address, text, kRequestSeconds, kPageTextLimit);
    request.tries = kTransferTries;
    request.abort = abort;
    return request;
}

// A leaf of any JSON type reads without failing: strings as they are, numbers and
// booleans as their text, everything else (missing, null, arrays, objects) as empty.
std::string Leaf(const Json::Value& object, const char* key) {
    if (!object.isObject()) return {};
    const Json::Value& value = object[key];
    if (value.isString() || value.isNumeric() || value.isBool()) return value.asString();
    return {};
}

// An array member, or nullptr when the member is missing or of another type.
const Json::Value* ArrayMember(const Json::Value& object, const char* key) {
    if (!object.isObject()) return nullptr;
    const Json::Value& value = object[key];
    return value.isArray() ? &value : nullptr;
}

const Json::Value* Rows(const Json::Value& root) {
    if (!root.isObject()) return nullptr;
    const Json::Value& list = root["list"];
    return list.isObject() ? ArrayMember(list, "rows") : nullptr;
}

// The rows of a page's answer, or nullptr when it has none (no answer, no catalogue
// answer, broken JSON or no rows).
const Json::Value* PageRowsOf(const HttpResult& result, std::string& text, Json::Value& root) {
    return ParseAnswer(result, text, root) == Answer::Parsed ? Rows(root) : nullptr;
}

}  // namespace

CatalogFetch ReadCatalog(const HostsStore& hosts, const std::string& account, AlbumCatalog& catalog,
                         TransferLoop& loop) {
    Json::Value root;
    CatalogFetch result;
    bool answered = false;
    std::string text;
    const HttpResult info =
        loop.Run(TextRequest(CatalogAddress(hosts.AlbumSite(), account), text, kRequestSeconds));
    const Answer answer = ParseAnswer(info, text, root, &result.reason, &answered);
    if (answer == Answer::NoMarker) {
        result.outcome = answered ? CatalogFetch::NoCatalogue : CatalogFetch::NoAnswer;
        return result;
    }
    result.marked = true;
    if (answer == Answer::NotParsed) result.outcome = CatalogFetch::NoCatalogue;

    if (answer == Answer::Parsed) {
        if (const Json::Value* entries = ArrayMember(root, "catalog")) {
            for (const Json::Value& entry : *entries) {
                auto album = std::make_unique<AlbumInfo>();
                album->id = Leaf(entry, "id");
                album->name = Leaf(entry, "name");
                Utf8ToAnsi(album->name);
                album->url = Leaf(entry, "url");
                album->count = StrToInt(Leaf(entry, "count"));
                catalog.push_back(std::move(album));
            }
        }
    }

    return result;
}

HttpRequest PreviewRequest(const HostsStore& hosts, const std::string& account, AlbumInfo& album) {
    return PageRequest(PageAddress(hosts.AlbumSite(), account, album, 1), album.firstPageAnswer,
                       {});
}

void TakePreview(AlbumInfo& album, const HttpResult& ended) {
    std::string page = album.firstPageAnswer;
    Json::Value pageRoot;
    const Json::Value* rows = PageRowsOf(ended, page, pageRoot);
    if (!rows || rows->empty()) {
        std::string().swap(album.firstPageAnswer);
        return;
    }
    album.previewUrl = Leaf((*rows)[0], "small");
}

CatalogFetch FetchCatalog(const HostsStore& hosts, const std::string& account,
                          AlbumCatalog& catalog, int jobs,
                          const std::function<void(size_t albums)>& listed,
                          TransferLoop* callerLoop) {
    TransferLoop ownLoop;
    TransferLoop& loop = callerLoop ? *callerLoop : ownLoop;
    const CatalogFetch result = ReadCatalog(hosts, account, catalog, loop);
    if (!result.marked) return result;
    if (listed) listed(catalog.size());

    std::vector<AlbumInfo*> withPictures;
    for (const auto& album : catalog)
        if (album->count >= 1) withPictures.push_back(album.get());
    FetchInOrder(
        loop, jobs,
        [&](int index, TransferLoop::Done done) {
            if (static_cast<size_t>(index) >= withPictures.size()) return false;
            loop.Start(PreviewRequest(hosts, account, *withPictures[static_cast<size_t>(index)]),
                       std::move(done));
            return true;
        },
        [&](int index, HttpResult& ended) {
            TakePreview(*withPictures[static_cast<size_t>(index)], ended);
            return true;
        });
    return result;
}

void ReplaceLoneSurrogateEscapes(std::string& json) {
    static const char kReplacement[] = "\\ufffd";
    size_t i = 0;
    while ((i = json.find('\\', i)) != std::string::npos) {
        unsigned unit = 0;
        // Any other escape is skipped whole, so that the second half of an escaped
        // backslash never starts one.
        if (i + 1 >= json.size() || json[i + 1] != 'u' || !HexValue(json, i + 2, unit)) {
            i += 2;
            continue;
        }
        unsigned next = 0;
        const bool paired = IsHighSurrogate(unit) && i + 7 < json.size() && json[i + 6] == '\\' &&
                            json[i + 7] == 'u' && HexValue(json, i + 8, next) &&
                            IsLowSurrogate(next);
        if (paired) {
            i += 12;
            continue;
        }
        if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) json.replace(i, 6, kReplacement);
        i += 6;
    }
}

AlbumPages::AlbumPages(const HostsStore& hosts, std::string account, const AlbumInfo& album,
                       TransferAbortCheck stopped)
    : m_hosts(hosts), m_account(std::move(account)), m_album(album), m_stopped(std::move(stopped)) {
    // A count beyond the cap is not believed; the pages past what the site really holds
    // then come back empty, and the first such page ends the requests.
    const bool believed = album.count <= kMaxAlbumPictures;
    m_count = believed ? album.count : kMaxAlbumPictures;
    // Truncating division plus one for a remainder: a count of -1 to -19 (an album whose
    // size the site does not know) still asks for its first page.
    m_pages = m_count / PHOTO_PAGE_SIZE + (m_count % PHOTO_PAGE_SIZE != 0 ? 1 : 0);
    m_maxPages = m_pages >= 1 ? kMaxAlbumPictures / PHOTO_PAGE_SIZE : 0;
    if (m_pages >= 1 && !album.firstPageAnswer.empty()) {
        HttpResult kept;
        kept.answered = kept.ok = true;
        kept.status = 200;
        m_texts[1] = std::make_unique<std::string>(album.firstPageAnswer);
        m_nextRequest = 2;
        Take(1, kept);
    }
}

AlbumPages::~AlbumPages() = default;

bool AlbumPages::MoreToAsk() {
    if (!m_ended && m_stopped && m_stopped()) m_ended = true;
    return !m_ended && m_nextRequest <= m_maxPages;
}

bool AlbumPages::NextRequest(HttpRequest& request, int& page, int window) {
    // Past the announced pages, a page is asked only once every page before it is in.
    if (m_nextRequest > m_pages) window = 1;
    if (!MoreToAsk() || m_nextRequest >= m_nextTake + window) return false;
    page = m_nextRequest++;
    auto& text = m_texts[page];
    text = std::make_unique<std::string>();
    request =
        PageRequest(PageAddress(m_hosts.AlbumSite(), m_account, m_album, page), *text, m_stopped);
    return true;
}

void AlbumPages::Take(int page, const HttpResult& result) {
    m_results.emplace(page, result);
    // Pages read ahead of an earlier one wait for it, so that rows, unreadable pages and
    // the end at the first empty page all follow page order.
    for (auto it = m_results.find(m_nextTake); it != m_results.end();
         it = m_results.find(m_nextTake)) {
        const int taken = m_nextTake++;
        HttpResult ended = std::move(it->second);
        m_results.erase(it);
        std::unique_ptr<std::string> text = std::move(m_texts[taken]);
        m_texts.erase(taken);
        if (m_ended) continue;
        Json::Value root;
        const Json::Value* rows = text ? PageRowsOf(ended, *text, root) : nullptr;
        if (!rows) {
            // A page lost to a stop is not a page the site failed to give.
            if (m_stopped && m_stopped()) {
                m_ended = true;
                continue;
            }
            const int announced =
                std::min(PHOTO_PAGE_SIZE, std::max(m_count - (taken - 1) * PHOTO_PAGE_SIZE, 0));
            m_unreadable.push_back(UnreadablePage{taken, announced});
            // Past the announced pages, nothing says the list goes on.
            if (taken >= m_pages) m_ended = true;
            continue;
        }
        if (rows->empty()) {
            m_ended = true;
            continue;
        }
        PhotoList listed;
        bool anyNew = false;
        for (const Json::Value& row : *rows) {
            if (static_cast<size_t>(m_listed) + listed.size() >=
                static_cast<size_t>(kMaxAlbumPictures))
                break;
            auto photo = std::make_unique<PhotoInfo>();
            photo->id = Leaf(row, "id");
            photo->title = Leaf(row, "title");
            Utf8ToAnsi(photo->title);
            photo->smallUrl = Leaf(row, "small");
            photo->bigUrl = Leaf(row, "big");
            const uint64_t hash = std::hash<std::string>{}(photo->bigUrl);
            anyNew = m_addressHashes.insert(hash).second || anyNew;
            listed.push_back(std::move(photo));
        }
        // A page of nothing but addresses listed already is the list coming round again.
        if (!anyNew) {
            m_ended = true;
            m_repeatedPage = taken;
            continue;
        }
        m_listed += static_cast<int>(listed.size());
        for (auto& photo : listed) m_photos.push_back(std::move(photo));
        if (rows->size() < static_cast<size_t>(PHOTO_PAGE_SIZE)) m_ended = true;
    }
}

bool AlbumPages::Done() const {
    return (m_ended || m_nextRequest > m_maxPages) && m_nextTake >= m_nextRequest;
}

std::vector<UnreadablePage> FetchPhotos(const HostsStore& hosts, const std::string& account,
                                        const AlbumInfo& album, PhotoList& photos,
                                        const std::function<bool()>& stopped, int jobs,
                                        TransferLoop* loop) {
    FreePhotoList(photos);
    return StreamPhotos(
        hosts, account, album,
        [&photos](PhotoList& listed) {
            for (auto& photo : listed) photos.push_back(std::move(photo));
        },
        stopped, jobs, loop);
}

std::vector<UnreadablePage> StreamPhotos(const HostsStore& hosts, const std::string& account,
                                         const AlbumInfo& album,
                                         const std::function<void(PhotoList& listed)>& listed,
                                         const std::function<bool()>& stopped, int jobs,
                                         TransferLoop* callerLoop) {
    TransferLoop ownLoop;
    TransferLoop& loop = callerLoop ? *callerLoop : ownLoop;
    AlbumPages pages(hosts, account, album, stopped);
    auto handOver = [&] {
        if (pages.Photos().empty()) return;
        listed(pages.Photos());
        pages.Photos().clear();
    };
    int underWay = 0;
    for (;;) {
        handOver();
        int page = 0;
        HttpRequest request;
        // Pages read ahead of the first one not taken are at most two per job: past a
        // count that is not believed, the first empty page ends the list.
        while (underWay < std::max(1, jobs) &&
               pages.NextRequest(request, page, 2 * std::max(1, jobs))) {
            ++underWay;
            loop.Start(std::move(request), [&pages, &underWay, page](HttpResult result) {
                --underWay;
                pages.Take(page, result);
            });
        }
        if (underWay == 0) break;
        loop.Step();
    }
    handOver();
    return pages.Unreadable();
}
