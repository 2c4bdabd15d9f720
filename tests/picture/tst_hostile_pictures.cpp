#include "child_process.h"
#include "hostile_files.h"
#include "jpeg_support.h"
#include "picture_support.h"

#include "picture/canvas.h"
#include "picture/jpeg_errors.h"
#include "picture/picture_error.h"
#include "picture/picture_holder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstdio>

// Files made to hurt a picture loader: headers that claim huge sizes, JPEGs with thousands of scans,
// a run-length bitmap of a hundred bytes that claims millions of pixels. Each is composed in a child
// process of its own under limits, so that a hang or a runaway allocation fails one row instead of
// the whole program, and the child's time and peak memory are held to bounds far above what the
// work should take: these catch a freeze or a blow-up, they are no speed goals.
namespace {

// Either: the memory left decides, and the load either composes or is refused cleanly.
enum class Outcome { Composes, Refused, Either };

constexpr int CpuLimitSeconds = 60;
constexpr int WallLimitSeconds = 120;

// A GIF whose screen is width × height, holding one white pixel in its corner.
QByteArray gif(int width, int height)
{
    QByteArray d("GIF89a");
    d += QByteArray(4, '\0');
    qToLittleEndian<quint16>(quint16(width), d.data() + 6);
    qToLittleEndian<quint16>(quint16(height), d.data() + 8);
    d += bytes({0x80, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff}); // a global table of two colours
    d += bytes({0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0});       // one image of 1 × 1 at the corner
    d += bytes({2, 2, 0x4c, 0x01, 0, 0x3b});             // clear, index 1, end; the trailer
    return d;
}

// A flat photo: its scans after the first hold almost nothing, so one more scan costs the file a few
// bytes and the decoder a pass over the whole picture.
QByteArray flatProgressive(int width, int height)
{
    return encodeJpeg(solidPicture(width, height, QColor(90, 140, 200)), {JCS_YCbCr, 2, 2, true}, 75);
}

// A picture of 16 bits a channel as Qt writes it: "png" or "tiff".
QByteArray deepPicture(int width, int height, const char *format)
{
    QImage deep(width, height, QImage::Format_RGBX64);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            deep.setPixelColor(x, y, QColor::fromRgba64(quint16(x * 61), quint16(y * 61), 40000));
    QByteArray file;
    QBuffer out(&file);
    out.open(QIODevice::WriteOnly);
    QImageWriter(&out, format).write(deep);
    return file;
}

QByteArray tileFile(const char *name) { return contentOf(testData(QStringLiteral("images/pellavo-formats/") + name)); }

QByteArray grid(const char *tile, int columns, int rows, QSize tileSize = QSize())
{
    HeifGrid layout;
    layout.columns = columns;
    layout.rows = rows;
    layout.tile = tileSize;
    if (!tileSize.isEmpty())
        layout.picture = QSize(tileSize.width() * columns, tileSize.height() * rows);
    return heifGridFile(tileFile(tile), layout);
}

QByteArray smallJpeg(bool progressive) { return encodeJpeg(busyPicture(64, 48), {JCS_YCbCr, 2, 2, progressive}, 75); }

// The child's side: loads the file for a canvas of the given size and composes it there, as the
// program does; prints what became of it.
int compose(const QString &path, QSize canvasSize)
{
    try {
        PictureHolder holder;
        const auto fit = [&](QSize picture) {
            const double scale =
                std::min(double(canvasSize.width()) / picture.width(), double(canvasSize.height()) / picture.height());
            const QSizeF size(picture.width() * scale, picture.height() * scale);
            return QRectF(QPointF((canvasSize.width() - size.width()) / 2, (canvasSize.height() - size.height()) / 2),
                          size);
        };
        holder.load(path, [&](QSize picture) { return Canvas::snappedRect(fit(picture)).size(); });
        Canvas canvas(QSize(31, 31));
        canvas.setDrawableSize(canvasSize);
        const QRectF destination = fit(holder.size());
        canvas.paintScaled(holder.sourceFor(Canvas::snappedRect(destination).size()), destination);
        if (canvas.snapshot().size() != canvasSize) {
            std::printf("wrong canvas\n");
            return 3;
        }
        std::printf("composed\n");
    } catch (const PictureError &error) {
        std::printf("refused: %s\n", error.what());
    }
    return 0;
}

// The peak memory of a child that composes next to nothing.
qint64 &baseBytes()
{
    static qint64 base = 0;
    return base;
}

} // namespace

Q_DECLARE_METATYPE(Outcome)

class TestHostilePictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void composesOrRefusesWithinBounds_data();
    void composesOrRefusesWithinBounds();
    void refusedForItsCause_data();
    void refusedForItsCause();

private:
    QTemporaryDir m_dir;
};

void TestHostilePictures::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString tiny = writePicture(m_dir.filePath(QStringLiteral("tiny.bmp")), solidPicture(2, 2, Qt::red));
    const ChildResult result = runSelf({QStringLiteral("--compose"), tiny, QStringLiteral("64"), QStringLiteral("48")});
    QVERIFY2(result.succeeded(), result.describe().constData());
    baseBytes() = result.maxResidentBytes;
}

void TestHostilePictures::composesOrRefusesWithinBounds_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<Outcome>("outcome");
    // What the work may need at most beside the program's own memory, before a margin: the decoded
    // picture and the canvas, or what the decoder keeps.
    QTest::addColumn<int>("workingMiB");
    // An address-space limit for the child, in MiB; 0 for none.
    QTest::addColumn<int>("addressLimitMiB");

    const QSize fullHd(1920, 1080);
    // Camera photos are decoded at the scale the canvas needs: a header that claims the size and
    // data that ends early, which the decoder fills.
    QTest::newRow("45 MP baseline jpeg") << withClaimedSize(smallJpeg(false), 8256, 5504) << fullHd << Outcome::Composes
                                         << 40 << 0;
    // libjpeg keeps every coefficient of a progressive picture: three bytes a pixel at 4:2:0.
    QTest::newRow("45 MP progressive jpeg") << withClaimedSize(smallJpeg(true), 8256, 5504) << fullHd
                                            << Outcome::Composes << 8256 * 5504 * 3 / (1 << 20) + 40 << 0;
    QTest::newRow("65500 x 65500 baseline jpeg")
        << withClaimedSize(smallJpeg(false), 65500, 65500) << fullHd << Outcome::Composes << 60 << 0;
    QTest::newRow("65500 x 16 baseline jpeg")
        << withClaimedSize(smallJpeg(false), 65500, 16) << fullHd << Outcome::Composes << 40 << 0;
    // Its coefficients alone would take 12 GiB.
    QTest::newRow("65500 x 65500 progressive jpeg, memory limited")
        << withClaimedSize(smallJpeg(true), 65500, 65500) << fullHd << Outcome::Refused << 60 << 2048;

    // Each scan of a progressive JPEG is a pass over the whole picture.
    const QByteArray flat = flatProgressive(2048, 1536);
    QTest::newRow("jpeg of the most scans allowed")
        << withScans(flat, MaxJpegScans) << fullHd << Outcome::Composes << 2048 * 1536 * 3 / (1 << 20) + 40 << 0;
    QTest::newRow("jpeg of one scan too many")
        << withScans(flat, MaxJpegScans + 1) << fullHd << Outcome::Refused << 2048 * 1536 * 3 / (1 << 20) + 40 << 0;
    QTest::newRow("jpeg of 20000 scans, shrunk")
        << withScans(flat, 20000) << fullHd << Outcome::Refused << 2048 * 1536 * 3 / (1 << 20) + 40 << 0;
    // Drawn larger than it is, the photo is decoded whole first, by the other decoder.
    QTest::newRow("jpeg of 20000 scans, enlarged") << withScans(flatProgressive(1024, 768), 20000) << QSize(3840, 2160)
                                                   << Outcome::Refused << 3840 * 2160 * 4 / (1 << 20) + 40 << 0;

    // A hundred bytes of run-length data claiming 2,555,908 × 3 pixels; the picture is decoded
    // whole (7 MiB), and the scaling works to the canvas's size, not the picture's width.
    QTest::newRow("run-length bitmap 2555908 x 3")
        << bitmapFile(2555908, 3, 8, 1, bytes({255, 1, 0, 0, 255, 1, 0, 2, 255, 1, 0, 1}), 2) << QSize(640, 480)
        << Outcome::Composes << 2555908 * 3 / (1 << 20) + 24 << 0;
    QTest::newRow("run-length bitmap of 2^28 pixels") << bitmapFile(16384, 16384, 8, 1, bytes({4, 1, 0, 1}), 2)
                                                      << QSize(640, 480) << Outcome::Composes << 256 + 24 << 0;
    QTest::newRow("run-length bitmap of 2^28 pixels, memory limited")
        << bitmapFile(16384, 16384, 8, 1, bytes({4, 1, 0, 1}), 2) << QSize(640, 480) << Outcome::Refused << 24 << 768;
    QTest::newRow("run-length bitmap past 2^28 pixels")
        << bitmapFile(16385, 16384, 8, 1, bytes({4, 1, 0, 1}), 2) << QSize(640, 480) << Outcome::Refused << 24 << 0;
    QTest::newRow("bitmap header of 16384 x 16384, no data")
        << bitmapFile(16384, 16384, 24, 0, QByteArray(64, '\0')) << QSize(640, 480) << Outcome::Refused << 24 << 0;
    QTest::newRow("bitmap header of 2^31 x 2^31") << bitmapFile(0x7fffffff, 0x7fffffff, 32, 0, QByteArray(64, '\0'))
                                                  << QSize(640, 480) << Outcome::Refused << 24 << 0;

    // Decoded whole: 250 MiB at a byte a pixel.
    QTest::newRow("gif screen of 16384 x 16000")
        << gif(16384, 16000) << QSize(640, 480) << Outcome::Composes << 250 + 24 << 0;
    // Held at a byte a pixel, it cannot be had under an address-space limit below its size.
    QTest::newRow("gif screen of 16384 x 16000, memory limited")
        << gif(16384, 16000) << QSize(640, 480) << Outcome::Refused << 24 << 192;
    // Held, but with little room left to scale it: a part of the scaling that finds no memory on
    // its thread must fail the load, not end the program.
    QTest::newRow("gif screen of 16384 x 16000, memory tight")
        << gif(16384, 16000) << QSize(640, 480) << Outcome::Either << 250 + 24 << 768;
    QTest::newRow("gif screen past 2^28 pixels") << gif(16385, 16384) << QSize(640, 480) << Outcome::Refused << 24 << 0;
    QTest::newRow("gif screen of 65535 x 65535") << gif(65535, 65535) << QSize(640, 480) << Outcome::Refused << 24 << 0;

    // Qt's TIFF reader makes eight bytes a pixel of these, and a copy at four for the canvas; libpng
    // rounds the PNG to eight bits as it reads it.
    QTest::newRow("16-bit png of 1024 x 1024")
        << deepPicture(1024, 1024, "png") << fullHd << Outcome::Composes << 12 + 24 << 0;
    QTest::newRow("16-bit tiff of 1024 x 1024")
        << deepPicture(1024, 1024, "tiff") << fullHd << Outcome::Composes << 12 + 8 + 24 << 0;
    // Sides that are whole numbers of the codecs' largest blocks.
    QTest::newRow("heic grid of 1024 x 1024") << grid("tile-64.heic", 16, 16) << fullHd << Outcome::Composes << 40 << 0;
    QTest::newRow("avif grid of 2048 x 1024") << grid("tile-64.avif", 32, 16) << fullHd << Outcome::Composes << 60 << 0;
    QTest::newRow("heic grid of 512 x 1024 in tiles of 512")
        << grid("tile-512.heic", 1, 2) << fullHd << Outcome::Composes << 40 << 0;
    // Each tile costs a codec of its own, however small it is; fifteen work at once, each with its
    // own tables.
    QTest::newRow("heic grid of 32 x 32 tiles")
        << grid("tile-64.heic", 32, 32) << fullHd << Outcome::Composes << 160 << 0;
    QTest::newRow("avif grid of 32 x 32 tiles")
        << grid("tile-64.avif", 32, 32) << fullHd << Outcome::Composes << 160 << 0;
    QTest::newRow("heic grid of 141 x 141 tiles")
        << grid("tile-64.heic", 141, 141) << fullHd << Outcome::Refused << 24 << 0;
    QTest::newRow("avif grid of 141 x 141 tiles")
        << grid("tile-64.avif", 141, 141) << fullHd << Outcome::Refused << 24 << 0;
    // Tiles whose streams are far larger than the boxes say.
    QTest::newRow("heic tiles of 512 coded for 64")
        << grid("tile-512.heic", 16, 16, QSize(64, 64)) << fullHd << Outcome::Refused << 24 << 0;
    QTest::newRow("avif tiles of 512 coded for 64")
        << grid("tile-512.avif", 16, 16, QSize(64, 64)) << fullHd << Outcome::Refused << 24 << 0;

    QTest::newRow("png whose data inflates to 4 GiB after its rows")
        << pngWithDataAfterRows(64, 4096) << fullHd << Outcome::Composes << 24 << 0;
    QTest::newRow("16-bit png whose data inflates to 4 GiB after its rows")
        << pngWithDataAfterRows(64, 4096, 16) << fullHd << Outcome::Composes << 24 << 0;
    QTest::newRow("png with a gamma of its own whose data inflates to 4 GiB after its rows")
        << pngWithDataAfterRows(64, 4096, 8, "gAMA", QByteArray("\0\0\xc3\x50", 4)) << fullHd << Outcome::Composes
        << 24 << 0;
    QTest::newRow("16-bit HDR png whose data inflates to 4 GiB after its rows")
        << pngWithDataAfterRows(64, 4096, 16, "cICP", QByteArray("\x09\x10\x00\x01", 4)) << fullHd
        << Outcome::Composes << 24 << 0;
    // The canvas alone is 137 MiB; Qt's reader holds it and the frame it draws into it.
    QTest::newRow("animated webp on a canvas of 6000 x 6000")
        << animatedWebp(QSize(6000, 6000)) << fullHd << Outcome::Composes << 3 * 138 + 24 << 0;
    QTest::newRow("animated webp on a canvas past 2^28 pixels")
        << animatedWebp(QSize(16385, 16384)) << fullHd << Outcome::Refused << 24 << 0;
}

void TestHostilePictures::refusedForItsCause_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("cause");
    // An address-space limit for the child, in MiB; 0 for none.
    QTest::addColumn<int>("addressLimitMiB");
    QTest::newRow("heic grid of 33 x 32 tiles")
        << grid("tile-64.heic", 33, 32) << QByteArray("the HEIF picture is made of too many tiles") << 0;
    QTest::newRow("avif grid of 141 x 141 tiles")
        << grid("tile-64.avif", 141, 141) << QByteArray("the HEIF picture is made of too many tiles") << 0;
    // Such as an alpha picture of its own tiles.
    HeifGrid hidden;
    hidden.columns = 2;
    hidden.rows = 2;
    hidden.otherGridTiles = 19881;
    QTest::newRow("heic grid beside another of 19881 tiles")
        << heifGridFile(tileFile("tile-64.heic"), hidden) << QByteArray("the HEIF picture is made of too many tiles")
        << 0;
    QTest::newRow("animated webp on a canvas past 2^28 pixels")
        << animatedWebp(QSize(16385, 16384)) << QByteArray("the picture is too large for the memory") << 0;
    // The canvas needs 1 GiB.
    QTest::newRow("animated webp on a canvas of 16384 x 16384, memory limited")
        << animatedWebp(QSize(16384, 16384)) << QByteArray("the picture is too large for the memory") << 768;
}

// The one line the program writes names what is wrong with the file, not what went wrong after.
void TestHostilePictures::refusedForItsCause()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, cause);
    QFETCH(int, addressLimitMiB);
    if (addressLimitMiB > 0 && builtWithAddressSanitizer())
        QSKIP("AddressSanitizer reserves more address space than the limit allows");
    QVERIFY(!file.isEmpty());
    const QString path = m_dir.filePath(QStringLiteral("hostile"));
    writeFile(path, file);
    ChildLimits limits;
    limits.cpuSeconds = CpuLimitSeconds;
    limits.wallSeconds = WallLimitSeconds;
    limits.addressSpaceBytes = qint64(addressLimitMiB) << 20;
    const ChildResult result =
        runSelf({QStringLiteral("--compose"), path, QStringLiteral("1920"), QStringLiteral("1080")}, limits);
    QVERIFY2(result.succeeded(), result.describe().constData());
    QCOMPARE(result.output.trimmed().split('\n').constLast(), "refused: " + cause);
}

void TestHostilePictures::composesOrRefusesWithinBounds()
{
    QFETCH(QByteArray, file);
    QFETCH(QSize, canvas);
    QFETCH(Outcome, outcome);
    QFETCH(int, workingMiB);
    QFETCH(int, addressLimitMiB);
    if (addressLimitMiB > 0 && builtWithAddressSanitizer())
        QSKIP("AddressSanitizer reserves more address space than the limit allows");

    const QString path = m_dir.filePath(QStringLiteral("hostile"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(file), file.size());
    out.close();

    ChildLimits limits;
    limits.cpuSeconds = CpuLimitSeconds;
    limits.wallSeconds = WallLimitSeconds;
    limits.addressSpaceBytes = qint64(addressLimitMiB) << 20;
    QElapsedTimer timer;
    timer.start();
    const ChildResult result = runSelf(
        {QStringLiteral("--compose"), path, QString::number(canvas.width()), QString::number(canvas.height())}, limits);
    const qint64 elapsed = timer.elapsed();
    qInfo("%lld ms, peak %lld MiB", elapsed, result.maxResidentBytes >> 20);

    QVERIFY2(result.succeeded(), result.describe().constData());
    const QByteArray said = result.output.trimmed().split('\n').constLast();
    if (outcome == Outcome::Composes)
        QVERIFY2(said == "composed", result.output.constData());
    else if (outcome == Outcome::Refused)
        QVERIFY2(said.startsWith("refused: "), result.output.constData());
    else
        QVERIFY2(said == "composed" || said.startsWith("refused: "), result.output.constData());

    // The canvas is part of the work too. AddressSanitizer keeps up to 256 MiB of freed memory aside
    // and gives every thread's allocations their own room, which the colour stage's and the decoders'
    // threads add to.
    const qint64 working = (qint64(workingMiB) << 20) + qint64(canvas.width()) * canvas.height() * 4;
    const qint64 bound = builtWithAddressSanitizer() ? baseBytes() + 2 * working + (qint64(320) << 20)
                                                     : baseBytes() + working * 13 / 10 + (qint64(16) << 20);
    QVERIFY2(
        result.maxResidentBytes <= bound,
        qPrintable(
            QStringLiteral("peak memory %1 MiB, bound %2 MiB").arg(result.maxResidentBytes >> 20).arg(bound >> 20)));
    // Far above what any of these takes when it works as it should; a freeze reaches it.
    const qint64 timeBound = builtWithAddressSanitizer() ? 90000 : 30000;
    QVERIFY2(elapsed < timeBound, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], "--compose") == 0)
        return compose(QFile::decodeName(argv[2]), QSize(atoi(argv[3]), atoi(argv[4])));
    TestHostilePictures test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostile_pictures.moc"
