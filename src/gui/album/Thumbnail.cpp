#include "album/Thumbnail.h"

#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace {

// The largest of the reductions 8, 4 and 2 that still leaves the decoded picture at least
// as big as the square in both directions; 1 when none does. A JPEG decoder reaches these
// reductions by dropping frequency components, without decoding the full picture first.
int JpegReduction(const QSize& picture, const QSize& square) {
    for (int k : {8, 4, 2})
        if (picture.width() / k >= square.width() && picture.height() / k >= square.height())
            return k;
    return 1;
}

QImage ReadPicture(const QString& file, const QSize& square) {
    QImageReader reader(file);
    reader.setAutoTransform(false);
    const QSize full = reader.size();
    if (full.isValid() && reader.format() == "jpeg") {
        const int k = JpegReduction(full, square);
        // Rounding down keeps the reader's own choice of reduction at k; what it then
        // scales to reach this size is a pixel or so.
        if (k > 1) reader.setScaledSize(QSize(full.width() / k, full.height() / k));
    }
    QImage picture = reader.read();
    if (picture.isNull()) return picture;
    // The placement rule looks at the picture's own size, not at the reduced one.
    const QSize own = full.isValid() ? full : picture.size();
    const bool big = own.height() > square.height() || own.width() > square.width();
    if (big) return picture.scaled(square, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return picture;
}

}  // namespace

QImage MakeThumbnail(const QString& previewFile, const QSize& size) {
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    if (previewFile.isEmpty()) return canvas;

    const QImage picture = ReadPicture(previewFile, size);
    if (picture.isNull()) return canvas;

    // A stretched picture fills the square; one that fits is never larger than it, so the
    // offsets are never negative.
    const int x = (size.width() - picture.width()) / 2;
    const int y = (size.height() - picture.height()) / 2;
    QPainter painter(&canvas);
    painter.drawImage(x, y, picture);
    painter.end();
    return canvas;
}

bool WriteThumbnailBitmap(const QImage& thumbnail, const QString& path) {
    // Without an alpha channel the bitmap writer stores 24 bits per pixel, uncompressed.
    const QImage opaque =
        thumbnail.hasAlphaChannel() ? thumbnail.convertToFormat(QImage::Format_RGB32) : thumbnail;
    QImageWriter writer(path, "bmp");
    return writer.write(opaque);
}
