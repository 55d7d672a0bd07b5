/*
 * Checks how MakeThumbnail turns a picture file into a 200 by 200 image and how
 * WriteThumbnailBitmap stores that image. The tests write a synthetic picture to a temporary
 * folder, make the thumbnail from its path and look at the pixels. Pictures that fit the square
 * are centred unscaled on white, larger ones are stretched over all of it, and unreadable ones
 * give a plain white square. PNG sources are lossless and allow exact colour comparisons, while
 * the JPEG test needs a tolerance.
 */
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include "album/Thumbnail.h"

namespace {

// qRgb sets the alpha to 255, so comparing these with QImage::pixel also demands opaque pixels.
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);

// Whether every pixel of `rect` in `image` has `colour`.
bool AllOf(const QImage& image, const QRect& rect, QRgb colour) {
    // QRect::right() and bottom() are the last column and row inside the rectangle, hence <= and
    // not <.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixel(x, y) != colour) return false;
    return true;
}

// Within a few steps per channel: JPEG is lossy.
bool Near(QRgb a, QRgb b) {
    // Pure red and pure blue differ by 255 in two channels, so a tolerance of 12 cannot mistake
    // one for the other. Alpha is not compared.
    return std::abs(qRed(a) - qRed(b)) <= 12 && std::abs(qGreen(a) - qGreen(b)) <= 12 &&
           std::abs(qBlue(a) - qBlue(b)) <= 12;
}

}  // namespace

class AlbumThumbnailTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void SmallPictureIsCentred_data();
    void SmallPictureIsCentred();
    void LargePictureFillsTheSquare_data();
    void LargePictureFillsTheSquare();
    void ExactSizeIsCopiedOneToOne();
    void StretchDoesNotSmooth();
    void LargeJpegIsDecodedReducedAndFillsTheSquare();
    void NoPictureGivesTheWhiteSquare_data();
    void NoPictureGivesTheWhiteSquare();
    void BitmapIs24BitsUncompressed();

private:
    QString Save(const QImage& image, const char* format, const QString& name);
    // Held by pointer so that init can replace it before each test or row; the replaced object
    // removes its folder with the files in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void AlbumThumbnailTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString AlbumThumbnailTest::Save(const QImage& image, const char* format, const QString& name) {
    const QString path = m_dir->filePath(name);
    // Quality 95 keeps the JPEG loss small; for PNG the number affects only the compression, not
    // the pixels. A failed save is reported as an empty path.
    if (!image.save(path, format, 95)) return {};
    return path;
}

void AlbumThumbnailTest::SmallPictureIsCentred_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QPoint>("topLeft");
    QTest::newRow("120x80") << QSize(120, 80) << QPoint(40, 60);
    // Odd remainders round down: (200 - 121) / 2 = 39 and (200 - 81) / 2 = 59, so the spare pixel
    // goes to the right and the bottom.
    QTest::newRow("121x81 odd") << QSize(121, 81) << QPoint(39, 59);
    QTest::newRow("1x1") << QSize(1, 1) << QPoint(99, 99);
    QTest::newRow("200 wide, 10 high") << QSize(200, 10) << QPoint(0, 95);
    QTest::newRow("10 wide, 200 high") << QSize(10, 200) << QPoint(95, 0);
}

void AlbumThumbnailTest::SmallPictureIsCentred() {
    QFETCH(QSize, picture);
    QFETCH(QPoint, topLeft);
    QImage source(picture, QImage::Format_RGB32);
    source.fill(kRed);
    // A preview file's name says nothing of its format; the decoder looks at the bytes.
    const QString file = Save(source, "PNG", QStringLiteral("0.bmp"));
    QVERIFY(!file.isEmpty());

    const QImage thumb = MakeThumbnail(file);
    QCOMPARE(thumb.size(), QSize(200, 200));
    const QRect placed(topLeft, picture);
    QVERIFY(AllOf(thumb, placed, kRed));
    // Everything around it is white.
    int white = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (!placed.contains(x, y) && thumb.pixel(x, y) == kWhite) ++white;
    // Only white pixels outside the picture were counted, so equality means that none there has
    // another colour. For 120x80 that is 40000 - 9600 = 30400.
    QCOMPARE(white, 200 * 200 - picture.width() * picture.height());
}

void AlbumThumbnailTest::LargePictureFillsTheSquare_data() {
    QTest::addColumn<QSize>("picture");
    // One side over 200 is enough to leave the centring case: this picture is stretched both ways
    // although its height would fit.
    QTest::newRow("201x150") << QSize(201, 150);
    QTest::newRow("150x201") << QSize(150, 201);
    QTest::newRow("201x201") << QSize(201, 201);
    QTest::newRow("1000x40") << QSize(1000, 40);
}

void AlbumThumbnailTest::LargePictureFillsTheSquare() {
    QFETCH(QSize, picture);
    QImage source(picture, QImage::Format_RGB32);
    source.fill(kRed);
    const QString file = Save(source, "PNG", QStringLiteral("1.bmp"));
    const QImage thumb = MakeThumbnail(file);
    QCOMPARE(thumb.size(), QSize(200, 200));
    // Distorted over the whole square: no white margin anywhere.
    QVERIFY(AllOf(thumb, QRect(0, 0, 200, 200), kRed));
}

void AlbumThumbnailTest::ExactSizeIsCopiedOneToOne() {
    QImage source(200, 200, QImage::Format_RGB32);
    // The red and green values are the coordinates themselves, so no two pixels are alike and a
    // shift, a flip or a resampling of the picture shows up.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) source.setPixel(x, y, qRgb(x, y, (x * y) & 0xff));
    const QString file = Save(source, "PNG", QStringLiteral("2.bmp"));
    // QImage equality includes the pixel format, so the thumbnail is brought to the format of the
    // source first.
    QCOMPARE(MakeThumbnail(file).convertToFormat(QImage::Format_RGB32), source);
}

void AlbumThumbnailTest::StretchDoesNotSmooth() {
    // Left half red, right half blue, 400 wide: a smoothing scale would mix the colours
    // along the border; dropping columns keeps only the two pure colours.
    QImage source(400, 300, QImage::Format_RGB32);
    source.fill(kRed);
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // image is saved.
    QPainter(&source).fillRect(200, 0, 200, 300, kBlue);
    const QString file = Save(source, "PNG", QStringLiteral("3.bmp"));
    const QImage thumb = MakeThumbnail(file);
    // 400 columns become 200, so the border at column 200 lands exactly at column 100.
    QVERIFY(AllOf(thumb, QRect(0, 0, 100, 200), kRed));
    QVERIFY(AllOf(thumb, QRect(100, 0, 100, 200), kBlue));
}

void AlbumThumbnailTest::LargeJpegIsDecodedReducedAndFillsTheSquare() {
    QImage source(1600, 1200, QImage::Format_RGB32);
    source.fill(kRed);
    QPainter(&source).fillRect(800, 0, 800, 1200, kBlue);
    const QString file = Save(source, "JPEG", QStringLiteral("4.bmp"));
    // Without this check a failed JPEG save would only show up later, as wrong colours in the
    // thumbnail.
    QVERIFY(!file.isEmpty());
    const QImage thumb = MakeThumbnail(file);
    QCOMPARE(thumb.size(), QSize(200, 200));
    // The border at 800 of 1600 lands at column 100. Columns 90 and 110 stay clear of it, as JPEG
    // and reduction may blend colours close to the edge.
    for (int y : {0, 100, 199}) {
        QVERIFY(Near(thumb.pixel(0, y), kRed));
        QVERIFY(Near(thumb.pixel(90, y), kRed));
        QVERIFY(Near(thumb.pixel(110, y), kBlue));
        QVERIFY(Near(thumb.pixel(199, y), kBlue));
    }
}

void AlbumThumbnailTest::NoPictureGivesTheWhiteSquare_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    // The content is unused in this row, because no file is created.
    QTest::newRow("no file") << QByteArray() << false;
    QTest::newRow("not a picture") << QByteArray("<html>404</html>") << true;
    QTest::newRow("cut JPEG header") << QByteArray("\xff\xd8\xff\xe0", 4) << true;
}

void AlbumThumbnailTest::NoPictureGivesTheWhiteSquare() {
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    const QString path = m_dir->filePath(QStringLiteral("5.bmp"));
    if (exists) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file object goes out of scope after this, which flushes and closes it before the
        // thumbnail is made.
        file.write(content);
    }
    // An empty path must give the same white square as a file that is absent or cannot be decoded.
    for (const QString& given : {path, QString()}) {
        const QImage thumb = MakeThumbnail(given);
        QCOMPARE(thumb.size(), QSize(200, 200));
        QVERIFY(AllOf(thumb, QRect(0, 0, 200, 200), kWhite));
    }
}

void AlbumThumbnailTest::BitmapIs24BitsUncompressed() {
    QImage source(120, 80, QImage::Format_ARGB32);  // an alpha channel must not reach the file
    source.fill(kRed);
    const QString file = Save(source, "PNG", QStringLiteral("6.bmp"));
    const QImage thumb = MakeThumbnail(file);
    QVERIFY(WriteThumbnailBitmap(thumb, file));  // replaces the preview it was made from

    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // 54 bytes are the 14-byte file header plus the 40-byte info header. This check has to come
    // first, as the reads below go straight into the buffer, up to byte 33.
    QVERIFY(bytes.size() >= 54);
    QCOMPARE(bytes.left(2), QByteArray("BM"));
    const auto* header = reinterpret_cast<const uchar*>(bytes.constData());
    QCOMPARE(qFromLittleEndian<qint32>(header + 18), 200);            // width
    // A bitmap's height is signed, and a negative one means that rows are stored from the top
    // down. Either order is accepted here.
    QCOMPARE(std::abs(qFromLittleEndian<qint32>(header + 22)), 200);  // height
    QCOMPARE(qFromLittleEndian<quint16>(header + 28), quint16(24));   // bits per pixel
    QCOMPARE(qFromLittleEndian<quint32>(header + 30), quint32(0));    // BI_RGB
    // The exact total of 54 + 120000 = 120054 bytes also rules out a colour table or trailing
    // data.
    QCOMPARE(bytes.size(), 54 + 200 * 600);  // rows of 600 bytes need no padding
    const QImage back(file, "BMP");
    QCOMPARE(back.convertToFormat(QImage::Format_RGB32),
             thumb.convertToFormat(QImage::Format_RGB32));
    // The folder "missing" was never created, so the file cannot be opened and the failure must
    // come back as false.
    QVERIFY(!WriteThumbnailBitmap(thumb, m_dir->filePath(QStringLiteral("missing/7.bmp"))));
}

QTEST_MAIN(AlbumThumbnailTest)
#include "album_thumbnail_test.moc"
