/*
 * Checks that a bitmap whose pixel data stops early is told from a whole one, and that a holder
 * refuses bad input without losing the picture it had. Small files are built in memory and judged
 * by bmpDataComplete and bmpRunLengthComplete, or written to a temporary folder and loaded through
 * PictureHolder. The program has two roles: started with --load-after and two paths, it loads both
 * and prints the outcome; otherwise it runs the tests, and one of them uses that first role in a
 * child process.
 */
#include "child_process.h"
#include "picture_support.h"

#include "picture/bmp_check.h"
#include "picture/picture_error.h"
#include "picture/picture_holder.h"

#include <QGuiApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool completeOnDevice(const QByteArray &file)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    return bmpDataComplete(buffer);
}

} // namespace

class TestPictureLoader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void uncompressedData_data();
    void uncompressedData();
    void runLengthData_data();
    void runLengthData();
    void checkLeavesDevicePosition();
    void cutShortBitmapKeepsPreviousPicture();
    void topDownBitmapLoadsUpright();
    void indicesBeyondThePaletteShowBlack_data();
    void indicesBeyondThePaletteShowBlack();
    void refusesWhatIsNoRegularFile_data();
    void refusesWhatIsNoRegularFile();
};

void TestPictureLoader::uncompressedData_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("complete");

    // 3 × 2 pixels at 24 bits: rows of 9 bytes padded to 12.
    const QByteArray whole = bitmapFile(3, 2, 24, 0, QByteArray(24, '\x7f'));
    QTest::newRow("whole") << whole << true;
    QTest::newRow("one byte short") << whole.chopped(1) << false;
    QTest::newRow("header only") << whole.left(54) << false;
    QTest::newRow("extra bytes after the data") << whole + QByteArray(10, '\0') << true;

    // A negative height means rows stored top first; its magnitude still counts them, so two rows
    // of 12 bytes are needed and chopping 12 leaves one.
    QByteArray topDown = bitmapFile(3, -2, 24, 0, QByteArray(24, '\x7f'));
    QTest::newRow("top down, whole") << topDown << true;
    QTest::newRow("top down, short") << topDown.chopped(12) << false;

    // A header whose rows times row length pass 64 bits must not wrap around to a small number.
    QByteArray huge = bitmapFile(0x7fffffff, qint32(0x80000000), 32, 0, QByteArray(16, '\0'));
    // A row of 2147483647 pixels at 4 bytes is 8589934588 bytes, and 2147483648 such rows come to
    // 2^64 - 2^33. In signed 64-bit arithmetic that wraps to a negative number, which 16 bytes of
    // data would seem to satisfy.
    QTest::newRow("size beyond 64 bits") << huge << false;
    QByteArray farOffset = whole;
    // Bytes 10 to 13 hold the offset of the pixel data. Adding the 24 bytes of pixels to it in 32
    // bits would wrap round to 8, well inside the file.
    put32(farOffset, 10, 0xfffffff0u);
    QTest::newRow("data offset past the end") << farOffset << false;

    // The old OS/2 header: 12 bytes, 16-bit sizes, 3-byte palette entries.
    QByteArray core(26, '\0');
    core[0] = 'B';
    core[1] = 'M';
    put32(core, 10, 26);
    put32(core, 14, 12);
    put16(core, 18, 2);
    put16(core, 20, 2);
    put16(core, 22, 1);
    put16(core, 24, 24);
    // Two pixels at 3 bytes make 6, padded to 8, so two rows need 16 bytes and 15 are too few.
    QTest::newRow("OS/2 header, whole") << core + QByteArray(16, '\0') << true;
    QTest::newRow("OS/2 header, short") << core + QByteArray(15, '\0') << false;

    // Data that does not start as a bitmap counts as complete, and so does empty data: a true
    // result does not mean that the file is a picture.
    QTest::newRow("not a bitmap") << QByteArray("GIF89a\x01\x00\x01\x00") << true;
    QTest::newRow("empty") << QByteArray() << true;
}

void TestPictureLoader::uncompressedData()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, complete);
    // This overload sees at most 64 bytes and the full file size, so it must answer from the
    // header alone; reading the device must give the same answer.
    QCOMPARE(bmpDataComplete(file.left(64), file.size()), complete);
    QCOMPARE(completeOnDevice(file), complete);
}

void TestPictureLoader::runLengthData_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("fourBits");
    QTest::addColumn<bool>("complete");

    // Two rows of four pixels, 8 bits.
    QTest::newRow("runs, end of bitmap") << bytes({4, 1, 0, 0, 4, 2, 0, 1}) << 4 << 2 << false << true;
    QTest::newRow("runs, end of line only") << bytes({4, 1, 0, 0, 4, 2, 0, 0}) << 4 << 2 << false << true;
    QTest::newRow("last row filled, no code after it") << bytes({4, 1, 0, 0, 4, 2}) << 4 << 2 << false << true;
    QTest::newRow("ends inside the last row") << bytes({4, 1, 0, 0, 2, 2}) << 4 << 2 << false << false;
    QTest::newRow("ends after the first row") << bytes({4, 1, 0, 0}) << 4 << 2 << false << false;
    QTest::newRow("no data at all") << QByteArray() << 4 << 2 << false << false;
    // An explicit end of bitmap counts as complete, although six of the eight pixels were not
    // painted.
    QTest::newRow("early end of bitmap") << bytes({2, 1, 0, 1}) << 4 << 2 << false << true;
    // The bytes after 0, 2 are the steps right and down. Going down 2 from the first row leaves a
    // picture of two rows, so nothing remains to paint.
    QTest::newRow("move past the last row") << bytes({0, 2, 0, 2}) << 4 << 2 << false << true;
    QTest::newRow("move cut short") << bytes({0, 2, 1}) << 4 << 2 << false << false;
    QTest::newRow("literal run, whole") << bytes({0, 3, 7, 8, 9, 0, 1, 5, 0, 0, 4, 1}) << 4 << 2 << false << true;
    QTest::newRow("literal run, padding missing") << bytes({0, 3, 7, 8, 9}) << 4 << 2 << false << false;
    // At 4 bits, five literal pixels take three bytes, padded to four.
    QTest::newRow("4-bit literal run, whole")
        << bytes({0, 5, 0x12, 0x34, 0x50, 0, 0, 1, 8, 1}) << 5 << 2 << true << true;
    // In the row above, the pair 0, 1 after the pad byte ends the bitmap, so the 8, 1 behind it is
    // not needed. Here the data stops before the pad.
    QTest::newRow("4-bit literal run, cut") << bytes({0, 5, 0x12, 0x34, 0x50}) << 5 << 2 << true << false;
}

void TestPictureLoader::runLengthData()
{
    QFETCH(QByteArray, data);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, fourBits);
    QFETCH(bool, complete);
    QCOMPARE(bmpRunLengthComplete(data, quint32(width), quint32(height), fourBits), complete);
    // The whole file is judged the same way.
    const QByteArray file = bitmapFile(width, height, fourBits ? 4 : 8, fourBits ? 2 : 1, data);
    QCOMPARE(completeOnDevice(file), complete);
}

void TestPictureLoader::checkLeavesDevicePosition()
{
    QBuffer buffer;
    buffer.setData(bitmapFile(4, 2, 8, 1, bytes({4, 1, 0, 0, 4, 2, 0, 1})));
    buffer.open(QIODevice::ReadOnly);
    QVERIFY(bmpDataComplete(buffer));
    // The check has to put the position back after reading: a decoder given the same device next
    // would otherwise start in the middle of the file.
    QCOMPARE(buffer.pos(), 0);
}

void TestPictureLoader::cutShortBitmapKeepsPreviousPicture()
{
    QTemporaryDir test;
    const QString good = writePicture(test.filePath(QStringLiteral("good.bmp")), solidPicture(8, 6, Qt::red));
    // At 24 bits a row takes 40 × 3 = 120 bytes without padding, hence the 120 in the loop. Size
    // and colour both differ from the good picture, so a mix-up would show.
    QImage stripes(40, 30, QImage::Format_RGB32);
    stripes.fill(Qt::blue);
    const QString whole = writePicture(test.filePath(QStringLiteral("whole.bmp")), stripes);
    QFile file(whole);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    file.close();

    PictureHolder holder;
    holder.load(good);
    // Cut in the pixel data, a row before the end, and just one byte short.
    for (qsizetype keep : {qsizetype(200), content.size() - 120, content.size() - 1}) {
        QFile cut(test.filePath(QStringLiteral("cut.bmp")));
        QVERIFY(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(cut.write(content.left(keep)) == keep);
        cut.close();
        QVERIFY_THROWS_EXCEPTION(PictureError, holder.load(cut.fileName()));
        QCOMPARE(holder.size(), QSize(8, 6));
        QCOMPARE(holder.picture().pixelColor(0, 0), QColor(Qt::red));
    }
    // The uncut file loads, which shows that the missing bytes caused the refusals. It also
    // replaces the red picture, so the next refusal must keep 40 × 30.
    holder.load(whole);
    QCOMPARE(holder.size(), QSize(40, 30));

    // Run-length data says nothing about its length in the header: only a walk through the runs
    // finds that this 4 × 2 picture holds its first row alone.
    QFile runs(test.filePath(QStringLiteral("runs.bmp")));
    QVERIFY(runs.open(QIODevice::WriteOnly));
    QVERIFY(runs.write(bitmapFile(4, 2, 8, 1, bytes({4, 1, 0, 0}))) > 0);
    runs.close();
    QVERIFY_THROWS_EXCEPTION(PictureError, holder.load(runs.fileName()));
    QCOMPARE(holder.size(), QSize(40, 30));
}

void TestPictureLoader::topDownBitmapLoadsUpright()
{
    // Two rows stored top first: a white row above a black one.
    QByteArray pixels;
    pixels += QByteArray(3, '\xff') + QByteArray(1, '\0');
    pixels += QByteArray(4, '\0');
    QTemporaryDir test;
    QFile file(test.filePath(QStringLiteral("topdown.bmp")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bitmapFile(1, -2, 24, 0, pixels));
    file.close();

    PictureHolder holder;
    holder.load(file.fileName());
    QCOMPARE(holder.size(), QSize(1, 2));
    // Read bottom first, the rows would swap and this pixel would be black.
    QCOMPARE(holder.picture().pixelColor(0, 0), QColor(Qt::white));
    QCOMPARE(holder.picture().pixelColor(0, 1), QColor(Qt::black));
}

void TestPictureLoader::indicesBeyondThePaletteShowBlack_data()
{
    QTest::addColumn<QByteArray>("file");
    // Two palette entries, pixels using indices 0, 1 and beyond.
    QTest::newRow("8 bits") << bitmapFile(4, 1, 8, 0, bytes({0, 1, 200, 255}), 2);
    QTest::newRow("8 bits, run-length") << bitmapFile(4, 1, 8, 1, bytes({1, 0, 1, 1, 2, 77, 0, 1}), 2);
    // A 4-bit run alternates the two halves of its byte: 0x01 gives indices 0 and 1, 0xfe gives 15
    // and 14.
    QTest::newRow("4 bits, run-length") << bitmapFile(4, 1, 4, 2, bytes({2, 0x01, 2, 0xfe, 0, 1}), 2);
    // 0x5a is 01011010 in bits, so four of the eight pixels use index 1, while the palette holds
    // index 0 alone.
    QTest::newRow("1 bit, one entry") << bitmapFile(8, 1, 1, 0, bytes({0x5a, 0, 0, 0}), 1);
}

void TestPictureLoader::indicesBeyondThePaletteShowBlack()
{
    QFETCH(QByteArray, file);
    QTemporaryDir test;
    QFile out(test.filePath(QStringLiteral("short-palette.bmp")));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();

    PictureHolder holder;
    holder.load(out.fileName());
    const QImage &picture = holder.picture();
    // Scaling and drawing look every index up in the colour table; each must be there.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.colorCount() > 0)
                QVERIFY2(picture.pixelIndex(x, y) < picture.colorCount(), qPrintable(QString::number(x)));
    const QImage scaled = picture.scaled(64, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QVERIFY(!scaled.isNull());
    // Byte 28 is the low byte of the bits per pixel. In both 8-bit rows the first three pixels are
    // index 0, index 1 and one beyond the palette (200 or 77), so the same colours are expected.
    if (file.at(28) == 8) {
        QCOMPARE(picture.pixelColor(0, 0), QColor(Qt::black));
        QCOMPARE(picture.pixelColor(1, 0), QColor(Qt::white));
        QCOMPARE(picture.pixelColor(2, 0), QColor(Qt::black));
    }
}

void TestPictureLoader::refusesWhatIsNoRegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << QStringLiteral("fifo");
    // A pipe that holds a whole picture would decode, were it not refused for what it is.
    QTest::newRow("named pipe fed a gif") << QStringLiteral("fed fifo");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("device") << QStringLiteral("device");
    QTest::newRow("missing") << QStringLiteral("missing");
    QTest::newRow("empty path") << QStringLiteral("empty");
}

void TestPictureLoader::refusesWhatIsNoRegularFile()
{
    QFETCH(QString, kind);
    QTemporaryDir test;
    QString path = test.filePath(kind);
    int writer = -1;
    if (kind.endsWith(QLatin1String("fifo"))) {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (kind.startsWith(QLatin1String("fed"))) {
            // Opened for reading and writing, the pipe takes the picture at once, and holds it while
            // the child opens it.
            QFile picture(testData(QStringLiteral("images/peterdn-gif-test-suite/gifs/animated_noloop.gif")));
            QVERIFY(picture.open(QIODevice::ReadOnly));
            const QByteArray bytes = picture.readAll();
            // A Linux pipe holds 65536 bytes by default, so a smaller picture fits in one write
            // although nobody is reading yet.
            QVERIFY(bytes.size() < 65536);
            writer = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            QVERIFY(writer >= 0);
            QCOMPARE(::write(writer, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        }
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == QLatin1String("device")) {
        path = QStringLiteral("/dev/zero");
    } else if (kind == QLatin1String("empty")) {
        path.clear();
    }

    // A pipe nobody writes to would block the open for ever, and a device never ends: each is
    // tried in a child with a time limit of its own, so that a hang fails this row alone.
    ChildLimits limits;
    limits.wallSeconds = 20;
    limits.cpuSeconds = 20;
    const QString good = writePicture(test.filePath(QStringLiteral("a.bmp")), solidPicture(5, 4, Qt::green));
    const ChildResult result = runSelf({QStringLiteral("--load-after"), good, path}, limits);
    // The pipe stays open until the child is done, because its content is lost when the last
    // descriptor closes. It is closed before the checks, since a failing check returns from the
    // test at once.
    if (writer >= 0)
        ::close(writer);
    QVERIFY2(result.succeeded(), result.describe().constData());
    // Earlier output of the child is ignored. 5x4 is the size of the green picture, which the
    // refusal must leave in place.
    QCOMPARE(result.output.trimmed().split('\n').constLast(), QByteArray("refused, kept 5x4"));
}

namespace {

// The child's side of refusesWhatIsNoRegularFile: loads a good picture, then the path.
int loadAfter(const QString &good, const QString &path)
{
    PictureHolder holder;
    // This load stands outside the try, so a failure here ends the child by an uncaught exception
    // and is not mistaken for the expected refusal.
    holder.load(good);
    try {
        holder.load(path);
        std::printf("loaded %dx%d\n", holder.size().width(), holder.size().height());
    } catch (const PictureError &) {
        std::printf("refused, kept %dx%d\n", holder.size().width(), holder.size().height());
    }
    // The status is 0 either way: the printed line tells a refusal from a load, and a crash still
    // shows as a failed child.
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // The four arguments are the program name, the flag and two paths. Other command lines go to
    // Qt Test, so its own options keep working.
    if (argc == 4 && qstrcmp(argv[1], "--load-after") == 0)
        return loadAfter(QFile::decodeName(argv[2]), QFile::decodeName(argv[3]));
    TestPictureLoader test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_picture_loader.moc"
