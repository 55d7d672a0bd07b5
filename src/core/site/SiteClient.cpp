#include "site/SiteClient.h"

#include <curl/curl.h>
#include <json/json.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include "platform/CodePage.h"
#include "platform/OrderedTasks.h"
#include "platform/Services.h"
#include "platform/TextUtil.h"
#include "site/Http.h"
#include "site/SiteHosts.h"

const char* const kEmptyCatalogText =
    "如果未能获取到相册信息，请检查输入的账号是否有误\r\n或者通过查看帮助网页获取正确的使用方法";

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

std::string CatalogAddress(const std::string& account) {
    return "http://" + AlbumSiteHost() + "/?u=" + EscapeQueryValue(account) +
           "&c=photo&a=getdata&gid=0&total=0&page=0";
}

std::string PageAddress(const std::string& account, const AlbumInfo& album, int page) {
    return "http://" + AlbumSiteHost() + "/?u=" + EscapeQueryValue(account) +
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

// Fetches one answer and parses it from the marker on. Whatever follows the first
// complete JSON value (a second document, a trailing comment, HTML) is ignored. `why`,
// when given, says what kept an answer from being parsed.
// `retryStop`, when given, asks again an answer worth asking again (a lost connection, a
// 5xx, a 429), as a picture is, until it says to stop; without it one request is made.
Answer FetchAnswer(const std::string& address, Json::Value& root, std::string* why = nullptr,
                   bool* answered = nullptr, const TransferAbortCheck* retryStop = nullptr) {
    std::string text;
    HttpTextInfo info;
    // A failed request leaves the text empty.
    bool gotAnswer = false;
    for (int attempt = 1;; ++attempt) {
        gotAnswer = HttpGetText(address, text, kRequestSeconds, &info) != HTTP_FAILED;
        if (!retryStop || attempt >= kTransferTries || !IsRetryable(info)) break;
        PauseUnless(RetryPause(info, attempt), *retryStop);
        if ((*retryStop && (*retryStop)()) || TransfersCancelled()) break;
    }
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

void FetchPreview(const std::string& account, AlbumInfo& album, const TransferAbortCheck& abort) {
    Json::Value root;
    if (FetchAnswer(PageAddress(account, album, 1), root, nullptr, nullptr, &abort) !=
        Answer::Parsed)
        return;
    const Json::Value* rows = Rows(root);
    if (!rows || rows->empty()) return;
    album.previewUrl = Leaf((*rows)[0], "small");
}

// One page of an album's list as read: `answered` is false for a page that could not be
// read (no answer, no catalogue answer, broken JSON or no rows).
struct PageRows {
    bool answered = false;
    PhotoList rows;
};

PageRows ReadPage(const std::string& account, const AlbumInfo& album, int page,
                  const TransferAbortCheck& abort) {
    PageRows read;
    Json::Value root;
    const Answer answer =
        FetchAnswer(PageAddress(account, album, page), root, nullptr, nullptr, &abort);
    const Json::Value* rows = answer == Answer::Parsed ? Rows(root) : nullptr;
    if (!rows) return read;
    read.answered = true;
    for (const Json::Value& row : *rows) {
        if (read.rows.size() >= static_cast<size_t>(kMaxAlbumPictures)) break;
        auto photo = std::make_unique<PhotoInfo>();
        photo->id = Leaf(row, "id");
        photo->title = Leaf(row, "title");
        Utf8ToAnsi(photo->title);
        photo->smallUrl = Leaf(row, "small");
        photo->bigUrl = Leaf(row, "big");
        read.rows.push_back(std::move(photo));
    }
    return read;
}

}  // namespace

CatalogFetch FetchCatalog(const std::string& account, AlbumCatalog& catalog, int jobs) {
    Json::Value root;
    CatalogFetch result;
    bool answered = false;
    const Answer answer = FetchAnswer(CatalogAddress(account), root, &result.reason, &answered);
    if (answer == Answer::NoMarker) {
        result.outcome = answered ? CatalogFetch::NoCatalogue : CatalogFetch::NoAnswer;
        return result;
    }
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

    SetStatusText(account + " 共有 " + std::to_string(catalog.size()) + " 个相册，正在获取预览图……",
                  2);

    std::vector<AlbumInfo*> withPictures;
    for (const auto& album : catalog)
        if (album->count >= 1) withPictures.push_back(album.get());
    // Each look-up fills its own album, so nothing is left for the reports to do.
    const TransferAbortCheck abort = ThreadTransferAbort();
    RunInOrder(jobs, TransferThreadStart(abort), [&](int index) -> OrderedTask {
        if (static_cast<size_t>(index) >= withPictures.size()) return {};
        AlbumInfo* album = withPictures[static_cast<size_t>(index)];
        return [&account, &abort, album]() -> OrderedReport {
            FetchPreview(account, *album, abort);
            return {};
        };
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

std::vector<UnreadablePage> FetchPhotos(const std::string& account, const AlbumInfo& album,
                                        PhotoList& photos, const std::function<bool()>& stopped,
                                        int jobs) {
    FreePhotoList(photos);
    std::vector<UnreadablePage> unreadable;
    // A count beyond the cap is not believed; the pages past what the site really holds
    // then come back empty, and the first such page ends the requests.
    const bool countBelieved = album.count <= kMaxAlbumPictures;
    const int count = countBelieved ? album.count : kMaxAlbumPictures;
    // Truncating division plus one for a remainder: a count of -1 to -19 (an album whose
    // size the site does not know) still asks for its first page.
    const int pages = count / PHOTO_PAGE_SIZE + (count % PHOTO_PAGE_SIZE != 0 ? 1 : 0);
    const TransferAbortCheck callerAbort = ThreadTransferAbort();
    const TransferAbortCheck abort = [callerAbort, stopped] {
        return (callerAbort && callerAbort()) || (stopped && stopped());
    };
    // Pages read ahead of an earlier one wait for it, so that rows, unreadable pages and
    // the end at the first empty page all follow page order.
    RunInOrder(jobs, TransferThreadStart(abort), [&](int index) -> OrderedTask {
        const int page = index + 1;
        if (page > pages || (stopped && stopped())) return {};
        return [&, page]() -> OrderedReport {
            auto read = std::make_shared<PageRows>(ReadPage(account, album, page, abort));
            return [&, page, read]() -> bool {
                if (!read->answered) {
                    // A page lost to a stop is not a page the site failed to give.
                    if (stopped && stopped()) return false;
                    const int announced = std::min(
                        PHOTO_PAGE_SIZE, std::max(count - (page - 1) * PHOTO_PAGE_SIZE, 0));
                    unreadable.push_back(UnreadablePage{page, announced});
                    return true;
                }
                if (read->rows.empty() && !countBelieved) return false;
                for (auto& photo : read->rows) {
                    if (photos.size() >= static_cast<size_t>(kMaxAlbumPictures)) break;
                    photos.push_back(std::move(photo));
                }
                return true;
            };
        };
    });
    return unreadable;
}
