#include "album/AlbumRow.h"

#include <QCollator>

#include "app/AnsiText.h"
#include "app/InterfaceLanguage.h"

namespace {

// Compares two code-page texts as the interface's language sorts them (Chinese by pinyin,
// not by code order), Latin letters without regard to case.
int CompareText(const std::string& a, const std::string& b) {
    static QString collatorLocale;
    static QCollator collator;
    const QLocale locale = InterfaceLocale();
    if (collatorLocale != locale.name()) {
        collator = QCollator(locale);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        collatorLocale = locale.name();
    }
    const int order = collator.compare(FromAnsi(a), FromAnsi(b));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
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
            result = CompareText(row1.title, row2.title);
            break;
        case 2:
            result = Difference(row1.count, row2.count);
            break;
        case 3:
            result = CompareText(row1.updateDate, row2.updateDate);
            break;
        case 4:
            result = CompareText(row1.accessRight, row2.accessRight);
            break;
        case 5:
            result = CompareText(row1.description, row2.description);
            break;
        default:
            result = 0;
    }
    return ascending ? result : -result;
}
