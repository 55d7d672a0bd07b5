#include "album/AlbumRow.h"

#include <cctype>

namespace {

// Compares two code-page texts byte by byte with Latin letters folded to lower case, so
// that multibyte characters keep their code order and are never folded.
int CompareIgnoreCase(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[i]);
        if (ca < 0x80) ca = static_cast<unsigned char>(std::tolower(ca));
        if (cb < 0x80) cb = static_cast<unsigned char>(std::tolower(cb));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int Difference(int32_t a, int32_t b) {
    // Counts and numbers are small, but a difference must not overflow its sign.
    if (a == b) return 0;
    return a < b ? -1 : 1;
}

}  // namespace

int CompareAlbumRows(const AlbumRow& row1, const AlbumRow& row2, int column, bool ascending) {
    int result = 0;
    switch (column) {
        case 0:
            result = Difference(row1.number, row2.number);
            break;
        case 1:
            result = CompareIgnoreCase(row1.title, row2.title);
            break;
        case 2:
            result = Difference(row1.count, row2.count);
            break;
        case 3:
            result = CompareIgnoreCase(row1.updateDate, row2.updateDate);
            break;
        case 4:
            result = CompareIgnoreCase(row1.accessRight, row2.accessRight);
            break;
        case 5:
            result = CompareIgnoreCase(row1.description, row2.description);
            break;
        default:
            result = 0;
    }
    return ascending ? result : -result;
}
