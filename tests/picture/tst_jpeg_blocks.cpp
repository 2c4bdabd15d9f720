#include "jpeg_blocks_check.h"
#include "jpeg_support.h"
#include "picture/picture_memory.h"
#include "picture_support.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>

Q_DECLARE_METATYPE(J_COLOR_SPACE)

// The engine reads a JPEG's blocks with libjpeg's entropy decoder but its own loop over the MCUs, into
// a ring of its own, and transforms them with libjpeg's inverse DCT on other threads. Both stages
// claim libjpeg's own results exactly, coefficient for coefficient and sample for sample.
class TestJpegBlocks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void layoutsMatchLibjpeg_data();
    void layoutsMatchLibjpeg();
    void damagedRestartsMatchLibjpeg_data();
    void damagedRestartsMatchLibjpeg();
    void everyCorpusJpegMatchesLibjpeg();
};

// The corpus holds files claiming hundreds of megapixels, which libjpeg would hold whole to compare.
void TestJpegBlocks::initTestCase() { setPictureMemoryCeiling(qint64(256) << 20); }

void TestJpegBlocks::layoutsMatchLibjpeg_data()
{
    QTest::addColumn<J_COLOR_SPACE>("space");
    QTest::addColumn<int>("across");
    QTest::addColumn<int>("down");
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<int>("restartRows");
    QTest::addColumn<int>("restartMcus");
    QTest::addColumn<int>("eighths");
    // Odd sizes leave part-filled MCUs at the right and bottom edges.
    QTest::newRow("4:2:0") << JCS_YCbCr << 2 << 2 << false << 0 << 0 << 8;
    QTest::newRow("4:2:2") << JCS_YCbCr << 2 << 1 << false << 0 << 0 << 8;
    QTest::newRow("4:4:0") << JCS_YCbCr << 1 << 2 << false << 0 << 0 << 8;
    QTest::newRow("4:4:4") << JCS_YCbCr << 1 << 1 << false << 0 << 0 << 8;
    QTest::newRow("4:1:1") << JCS_YCbCr << 4 << 1 << false << 0 << 0 << 8;
    QTest::newRow("grey") << JCS_GRAYSCALE << 1 << 1 << false << 0 << 0 << 8;
    QTest::newRow("grey, 2 x 2 blocks an MCU row") << JCS_GRAYSCALE << 2 << 2 << false << 0 << 0 << 8;
    QTest::newRow("rgb") << JCS_RGB << 1 << 1 << false << 0 << 0 << 8;
    QTest::newRow("restarts every row") << JCS_YCbCr << 2 << 2 << false << 1 << 0 << 8;
    QTest::newRow("restarts every third row") << JCS_YCbCr << 2 << 1 << false << 3 << 0 << 8;
    // Restarts that do not fall at the starts of rows, read from several of them at once.
    QTest::newRow("restarts every 7 MCUs") << JCS_YCbCr << 2 << 2 << false << 0 << 7 << 8;
    QTest::newRow("restarts every MCU, grey") << JCS_GRAYSCALE << 1 << 1 << false << 0 << 1 << 8;
    QTest::newRow("restarts every 5 MCUs, at an eighth") << JCS_YCbCr << 2 << 1 << false << 0 << 5 << 1;
    QTest::newRow("progressive") << JCS_YCbCr << 2 << 2 << true << 0 << 0 << 8;
    QTest::newRow("4:2:0 at a half") << JCS_YCbCr << 2 << 2 << false << 0 << 0 << 4;
    QTest::newRow("4:2:2 at a quarter") << JCS_YCbCr << 2 << 1 << false << 0 << 0 << 2;
    QTest::newRow("4:2:0 at an eighth") << JCS_YCbCr << 2 << 2 << false << 0 << 0 << 1;
    QTest::newRow("progressive at a half") << JCS_YCbCr << 2 << 2 << true << 0 << 0 << 4;
}

void TestJpegBlocks::layoutsMatchLibjpeg()
{
    QFETCH(J_COLOR_SPACE, space);
    QFETCH(int, across);
    QFETCH(int, down);
    QFETCH(bool, progressive);
    QFETCH(int, restartRows);
    QFETCH(int, restartMcus);
    QFETCH(int, eighths);
    const QByteArray jpeg =
        encodeJpeg(busyPicture(403, 301), {space, across, down, progressive, restartRows, restartMcus});
    // A ring of one unit is written over as soon as it is read; a larger one wraps further on.
    for (const int ring : {1, 3, 1000}) {
        const QString difference = jpegBlocksDiffer(jpeg, eighths, ring);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("ring of %1: %2").arg(ring).arg(difference)));
    }
}

void TestJpegBlocks::damagedRestartsMatchLibjpeg_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("bytes changed inside an interval") << "changed";
    QTest::newRow("a marker gone") << "marker gone";
    QTest::newRow("markers out of order") << "swapped";
    QTest::newRow("an interval cut short") << "cut";
    QTest::newRow("the file cut short") << "truncated";
    // libjpeg reads on to the file's end after the scan, and refuses a second frame there.
    QTest::newRow("a second frame after the scan") << "second frame";
}

// A file whose restarts are damaged is read from several of them only where that still gives
// libjpeg's blocks; otherwise by one decoder that meets the damage as libjpeg's does.
void TestJpegBlocks::damagedRestartsMatchLibjpeg()
{
    QFETCH(QString, damage);
    QByteArray jpeg = encodeJpeg(busyPicture(640, 480), {JCS_YCbCr, 2, 2, false, 1, 0});
    std::vector<int> markers;
    for (int i = 0; i + 1 < jpeg.size(); ++i)
        if (uchar(jpeg[i]) == 0xFF && uchar(jpeg[i + 1]) >= 0xD0 && uchar(jpeg[i + 1]) <= 0xD7)
            markers.push_back(i);
    QVERIFY(markers.size() > 20);
    const int middle = markers[markers.size() / 2];
    if (damage == QLatin1String("changed")) {
        for (int i = middle - 40; i < middle - 20; ++i)
            jpeg[i] = char(uchar(jpeg[i]) ^ 0x5A) == char(0xFF) ? jpeg[i] : char(uchar(jpeg[i]) ^ 0x5A);
    } else if (damage == QLatin1String("marker gone")) {
        jpeg.remove(middle, 2);
    } else if (damage == QLatin1String("swapped")) {
        std::swap(jpeg[middle + 1], jpeg[markers[markers.size() / 2 + 1] + 1]);
    } else if (damage == QLatin1String("cut")) {
        jpeg.remove(middle - 30, 30);
    } else if (damage == QLatin1String("truncated")) {
        jpeg.truncate(middle + 10);
    } else {
        const int frame = jpeg.indexOf("\xFF\xC0");
        const int length = (uchar(jpeg[frame + 2]) << 8 | uchar(jpeg[frame + 3])) + 2;
        jpeg.insert(jpeg.size() - 2, jpeg.mid(frame, length));
    }
    const QString difference = jpegBlocksDiffer(jpeg, 8, 3);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Every JPEG the suites hold, damaged ones among them: where libjpeg's decoder fills what it cannot
// read, the engine's reading fills the same.
void TestJpegBlocks::everyCorpusJpegMatchesLibjpeg()
{
    int files = 0;
    QDirIterator it(testData(QStringLiteral("images")), {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray jpeg = file.readAll();
        for (const int eighths : {8, 2}) {
            const QString difference = jpegBlocksDiffer(jpeg, eighths);
            QVERIFY2(difference.isEmpty(), qPrintable(file.fileName() + QStringLiteral(": ") + difference));
        }
        ++files;
    }
    // The corpus is where the damaged files come from; a moved folder must not pass unseen.
    QVERIFY2(files > 50, qPrintable(QString::number(files)));
}

QTEST_GUILESS_MAIN(TestJpegBlocks)
#include "tst_jpeg_blocks.moc"
