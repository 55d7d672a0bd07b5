#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// The thumbnail of one album preview: a white square of `size` on which a picture larger
// than the square in either direction is stretched over the whole square (proportions
// not kept, no smoothing), and a picture that fits is drawn unscaled and centred, the
// offsets rounded toward zero. An empty path or a file that does not decode gives the
// white square. Large JPEG previews are decoded at a reduced scale first, so that their
// size costs little. Safe on any thread.
QImage MakeThumbnail(const QString& previewFile, const QSize& size = QSize(200, 200));

// Writes the thumbnail at `path` as an uncompressed bitmap of 24 bits per pixel, replacing
// what was there; false when it could not be written.
bool WriteThumbnailBitmap(const QImage& thumbnail, const QString& path);
