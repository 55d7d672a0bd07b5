#pragma once

#include <string>

#include "site/AlbumRecords.h"

// The album site's JSON photo interface. Requests go to "http://" + AlbumSiteHost().

constexpr int PHOTO_PAGE_SIZE = 20;
constexpr const char* kCatalogMarker = "{\"catalog\"";

// Reads the account's catalogue into `catalog` (appended), then fills every non-empty
// album's previewUrl. Writes its status text to pane 2.
void FetchCatalog(const std::string& account, AlbumCatalog& catalog);

// Clears `photos`, then fills it with every page of the album's pictures.
void FetchPhotos(const std::string& account, const AlbumInfo& album, PhotoList& photos);

// The status texts the album page writes at start-up and after an empty fetch.
extern const char* const kEmptyCatalogText;
