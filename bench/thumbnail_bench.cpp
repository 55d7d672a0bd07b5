// The album page's thumbnail of a 4000 x 3000 JPEG preview against the same thumbnail made
// from a full-size decode: the reduced JPEG decode must cost at most a third of the full
// one, or a catalogue of large previews shows slowly.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>
#include <random>

#ifdef VEYKA_HAVE_MAKE_THUMBNAIL
#include "album/Thumbnail.h"
#endif

namespace {

const QSize kSquare(200, 200);

// A photo-like 4000 x 3000 JPEG: smooth gradients with noise, so that the encoder has
// real detail to keep and the decoder real work to do. Written once per process.
const QString& PreviewFile() {
    static QTemporaryDir dir;
    static QString path;
    if (!path.isEmpty()) return path;
    QImage image(4000, 3000, QImage::Format_RGB32);
    std::mt19937 random(42);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = static_cast<int>(random() % 48);
            line[x] = qRgb((x * 255 / 4000 + noise) % 256, (y * 255 / 3000 + noise) % 256,
                           ((x + y) / 28 + noise) % 256);
        }
    }
    path = dir.filePath("preview.jpg");
    if (!image.save(path, "jpeg", 90)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return path;
}

// The same placement rule as the album page, after decoding every pixel of the picture.
QImage FullDecodeThumbnail(const QString& file) {
    QImage canvas(kSquare, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QImageReader reader(file);
    reader.setAutoTransform(false);
    const QImage picture = reader.read();
    if (picture.isNull()) return canvas;
    QPainter painter(&canvas);
    painter.drawImage(0, 0, picture.scaled(kSquare, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    return canvas;
}

#ifndef VEYKA_HAVE_MAKE_THUMBNAIL
// Without the album page's source: Qt's reduced JPEG decode straight to the square's
// neighbourhood (an eighth of each side), then the same stretch.
QImage MakeThumbnail(const QString& file, const QSize& size) {
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QImageReader reader(file);
    reader.setAutoTransform(false);
    const QSize full = reader.size();
    reader.setScaledSize(QSize(full.width() / 8, full.height() / 8));
    const QImage picture = reader.read();
    if (picture.isNull()) return canvas;
    QPainter painter(&canvas);
    painter.drawImage(0, 0, picture.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    return canvas;
}
#endif

void BM_Thumbnail(benchmark::State& state) {
    const QString& file = PreviewFile();
    for (auto _ : state) {
        QImage thumbnail = MakeThumbnail(file, kSquare);
        if (thumbnail.size() != kSquare) state.SkipWithError("no thumbnail");
        benchmark::DoNotOptimize(thumbnail.constBits());
    }
}

void BM_FullDecode(benchmark::State& state) {
    const QString& file = PreviewFile();
    for (auto _ : state) {
        QImage thumbnail = FullDecodeThumbnail(file);
        benchmark::DoNotOptimize(thumbnail.constBits());
    }
}

}  // namespace

BENCHMARK(BM_Thumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
