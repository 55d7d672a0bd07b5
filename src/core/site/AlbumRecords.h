#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Texts are narrow strings in the system code page (see platform/CodePage.h);
// addresses and ids are kept exactly as the site sent them.

struct AlbumInfo {
    int32_t index = 0;  // position in the catalogue, set each time the catalogue is shown
    std::string name;
    int32_t count = 0;  // -1 is shown as "?"
    std::string previewUrl;
    std::string updateDate;
    std::string accessRight;
    std::string description;
    std::string id;
    std::string url;
    // The answer to the first page of the album's picture list, kept from the preview's
    // look-up so that a download does not ask for it again.
    std::string firstPageAnswer;
};

struct PhotoInfo {
    std::string title;
    std::string smallUrl;
    std::string bigUrl;
    std::string id;
};

// Owning, ordered containers. Records live on the heap so that a row of the album list
// can point at its AlbumInfo while the catalogue is only appended to.
using AlbumCatalog = std::vector<std::unique_ptr<AlbumInfo>>;
using PhotoList = std::vector<std::unique_ptr<PhotoInfo>>;

inline void FreeAlbumCatalog(AlbumCatalog& catalog) { catalog.clear(); }
inline void FreePhotoList(PhotoList& photos) { photos.clear(); }
