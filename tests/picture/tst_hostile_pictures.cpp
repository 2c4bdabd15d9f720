#include "child_process.h"
#include "jpeg_support.h"
#include "picture_support.h"

#include "picture/canvas.h"
#include "picture/jpeg_errors.h"
#include "picture/picture_error.h"
#include "picture/picture_holder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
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

    // The canvas is part of the work too; sanitizers keep freed memory aside for a while.
    const qint64 working = (qint64(workingMiB) << 20) + qint64(canvas.width()) * canvas.height() * 4;
    const qint64 bound = builtWithAddressSanitizer() ? baseBytes() + 2 * working + (qint64(256) << 20)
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
