#pragma once

#include <functional>
#include <string>
#include <vector>

#include "site/AlbumRecords.h"

// The album site's JSON photo interface. Requests go to "http://" + AlbumSiteHost().

constexpr int PHOTO_PAGE_SIZE = 20;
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
};

// Reads the account's catalogue into `catalog` (appended), then fills every non-empty
// album's previewUrl, looking up as many previews at once as `jobs` allows. Writes its
// status text to pane 2.
CatalogFetch FetchCatalog(const std::string& account, AlbumCatalog& catalog, int jobs = 1);

// A page of an album that could not be read (no answer, an error status, no catalogue
// answer, broken JSON or no rows), with the pictures the announced count put on it.
struct UnreadablePage {
    int page = 0;
    int missing = 0;
};

// Clears `photos`, then fills it with every page of the album's pictures, in page order,
// and returns the pages that could not be read, in page order. `stopped`, when given, is
// asked before every page: once it says true no further page is requested (and none is
// reported unreadable). With more than one job up to `jobs` pages are requested at once;
// `stopped` then also ends the requests in flight, so it is asked from the threads that
// drive the transfers as well and must be cheap and thread-safe.
std::vector<UnreadablePage> FetchPhotos(const std::string& account, const AlbumInfo& album,
                                        PhotoList& photos,
                                        const std::function<bool()>& stopped = {}, int jobs = 1);

// Replaces every \u escape of a lone UTF-16 surrogate in JSON text with \ufffd (the same
// length), so that one such title does not make the parser reject the whole answer.
void ReplaceLoneSurrogateEscapes(std::string& json);

// The status texts the album page writes at start-up and after an empty fetch.
extern const char* const kEmptyCatalogText;
