#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "site/AlbumRecords.h"
#include "site/SiteHosts.h"
#include "site/TransferLoop.h"

// The album site's JSON photo interface. Requests go to "http://" + the album site's host,
// read from the hosts given when each request is made.

constexpr int PHOTO_PAGE_SIZE = 20;
// A page of twenty pictures is a few kilobytes; a larger answer is no page. The limit keeps
// a run's memory bounded whatever the site sends: each album may keep its first page from
// the catalogue's previews, and up to two pages a job are read ahead.
constexpr size_t kPageTextLimit = size_t{2} << 20;
// The most pictures one album is trusted to hold, whatever count the site announces: a
// count near 2^31 must not make the client ask for millions of pages or hold their rows.
constexpr int kMaxAlbumPictures = 100000;
constexpr const char* kCatalogMarker = "{\"catalog\"";

// How a catalogue fetch went: a catalogue answer (perhaps of no album), no answer from
// the site at all, or an answer that is no catalogue; `reason` says why for the latter two.
struct CatalogFetch {
    enum Outcome { Catalogue, NoAnswer, NoCatalogue };
    Outcome outcome = Catalogue;
    std::string reason;
    // The answer held the catalogue's marker, so it is read as a list, perhaps an empty
    // one, even where the rest does not parse.
    bool marked = false;
};

// Reads the account's catalogue into `catalog` (appended): one request, no preview.
CatalogFetch ReadCatalog(const HostsStore& hosts, const std::string& account, AlbumCatalog& catalog,
                         TransferLoop& loop);

// The request of the album's first page, whose first picture is the album's preview; the
// page's answer is kept in the album for the album's download. TakePreview reads the
// ended request: previewUrl is filled, or the kept page forgotten when it holds no picture.
HttpRequest PreviewRequest(const HostsStore& hosts, const std::string& account, AlbumInfo& album);
void TakePreview(AlbumInfo& album, const HttpResult& ended);

// Reads the account's catalogue into `catalog` (appended), tells `listed` (when given) how
// many albums it holds, then fills every non-empty album's previewUrl, looking up as many
// previews at once as `jobs` allows, on `loop` (one of its own when null).
CatalogFetch FetchCatalog(const HostsStore& hosts, const std::string& account,
                          AlbumCatalog& catalog, int jobs = 1,
                          const std::function<void(size_t albums)>& listed = {},
                          TransferLoop* loop = nullptr);

// A page of an album that could not be read (no answer, an error status, no catalogue
// answer, broken JSON or no rows), with the pictures the announced count put on it.
struct UnreadablePage {
    int page = 0;
    int missing = 0;
};

// The pages of one album's picture list: requests that may be under way side by side,
// their answers taken in page order. `stopped`, when given, is asked before every page and
// ends the requests in flight: once it says true no further page is requested (and none
// is reported unreadable). The album's kept first page (firstPageAnswer) is not asked again.
// The announced count says which pages are asked side by side; the list ends only at a
// page that comes back short or empty, so that pictures past a count that is too low are
// not missed: past the announced pages, one page at a time is asked, up to the cap of
// kMaxAlbumPictures. A page that adds no address not listed before (a page list that loops
// back) ends the list too.
class AlbumPages {
public:
    AlbumPages(const HostsStore& hosts, std::string account, const AlbumInfo& album,
               TransferAbortCheck stopped = {});
    ~AlbumPages();
    AlbumPages(const AlbumPages&) = delete;
    AlbumPages& operator=(const AlbumPages&) = delete;

    // Whether a further page is to be asked for.
    bool MoreToAsk();
    // The next page's request (its text lives in this object); false when no further page
    // is to be asked for, or when `window` pages past the first one not yet taken are
    // asked for already.
    bool NextRequest(HttpRequest& request, int& page, int window);
    // The ended request of `page`.
    void Take(int page, const HttpResult& result);
    // Every page asked for has been taken, and no further one will be asked for.
    bool Done() const;
    // The pictures listed so far, in page order, and the pages that could not be read (no
    // answer, an error status, no catalogue answer, broken JSON or no rows). A caller may
    // take the pictures out as they come: later pages append after what is left, and the
    // cap and the check for a repeated page still count every picture listed.
    PhotoList& Photos() { return m_photos; }
    const std::vector<UnreadablePage>& Unreadable() const { return m_unreadable; }
    // The page that listed only addresses listed before and so ended the list; 0 for none.
    int RepeatedPage() const { return m_repeatedPage; }

private:
    const HostsStore& m_hosts;
    std::string m_account;
    const AlbumInfo& m_album;
    TransferAbortCheck m_stopped;
    int m_count = 0;
    int m_pages = 0;     // announced: asked side by side
    int m_maxPages = 0;  // the cap, or 0 for an album announced empty
    int m_nextRequest = 1;
    int m_nextTake = 1;
    bool m_ended = false;  // the list ended (a short, empty or repeated page, a stop)
    // A 64-bit hash of every full-size address listed, not the address itself, so that a
    // long album's list costs a few bytes a picture once its pictures are taken out.
    std::unordered_set<uint64_t> m_addressHashes;
    int m_listed = 0;  // also those taken out of m_photos
    int m_repeatedPage = 0;
    std::map<int, std::unique_ptr<std::string>> m_texts;
    std::map<int, HttpResult> m_results;  // ended ahead of an earlier page
    PhotoList m_photos;
    std::vector<UnreadablePage> m_unreadable;
};

// Clears `photos`, then fills it with every page of the album's pictures, in page order,
// and returns the pages that could not be read, in page order, requesting up to `jobs`
// pages at once on `loop` (one of its own when null). See AlbumPages for `stopped`.
std::vector<UnreadablePage> FetchPhotos(const HostsStore& hosts, const std::string& account,
                                        const AlbumInfo& album, PhotoList& photos,
                                        const std::function<bool()>& stopped = {}, int jobs = 1,
                                        TransferLoop* loop = nullptr);

// The same without keeping the list: `listed` is handed the pictures of each page as it is
// taken, in page order, and may move them out, so that a long album is never held whole.
std::vector<UnreadablePage> StreamPhotos(const HostsStore& hosts, const std::string& account,
                                         const AlbumInfo& album,
                                         const std::function<void(PhotoList& listed)>& listed,
                                         const std::function<bool()>& stopped = {}, int jobs = 1,
                                         TransferLoop* loop = nullptr);

// Replaces every \u escape of a lone UTF-16 surrogate in JSON text with \ufffd (the same
// length), so that one such title does not make the parser reject the whole answer.
void ReplaceLoneSurrogateEscapes(std::string& json);
