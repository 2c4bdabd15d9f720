/*
 * Checks the files that saveBmp() writes, and what it leaves behind when it cannot write. The
 * first tests save a generated or loaded picture into a temporary folder and compare the raw
 * bytes, or the picture Qt decodes from them. The later ones make saving fail through a null
 * picture, an unwritable folder, a file size limit or a folder at the path. They expect a
 * PictureError, and that whatever stood at the path is still there, with no partial file beside
 * it.
 */
#include "picture/bmp_file.h"
#include "picture/picture_error.h"
#include "picture_support.h"
#include "unwritable_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <csignal>
#include <sys/resource.h>

namespace {

// A file that cannot be opened gives an empty array, which then fails the caller's comparison of
// size or content.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The file is closed, and so flushed, when the function returns. A failing check leaves only this
// helper; the test is marked as failed, but its next line still runs.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Both readers decode little-endian on any host and do not check the length, so the size of the
// data has to be compared before they are used.
quint32 u32(const QByteArray &d, int at) { return qFromLittleEndian<quint32>(d.constData() + at); }
quint16 u16(const QByteArray &d, int at) { return qFromLittleEndian<quint16>(d.constData() + at); }

// Every pixel different from its neighbours, so that a swapped channel, a shifted row or a wrong row
// order shows.
QImage pattern(int width, int height)
{
    // Worked through: the pixel at (1, 0) is red 37, green 95, blue 200 and the one below the
    // corner, (0, 1), is red 11, green 161, blue 200.
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * 5 + y * 71 + 90) % 256, (x * y + 200) % 256));
    return picture;
}

} // namespace

class TestBmpFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void layout_data();
    void layout();
    void matchesReferenceFile();
    void otherFormats_data();
    void otherFormats();
    void replacesLongerFile();
    void nullPictureWritesNothing();
    void unwritableFolderKeepsOldFile();
    void failedWriteKeepsOldFile();
    void folderAtPath();
};

void TestBmpFile::layout_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // Row lengths with every amount of padding (0 to 3 bytes) and single rows and columns.
    QTest::newRow("1x1, 1 byte padding") << 1 << 1;
    QTest::newRow("2x3, 2 bytes padding") << 2 << 3;
    QTest::newRow("3x2, 3 bytes padding") << 3 << 2;
    QTest::newRow("4x1, no padding") << 4 << 1;
    QTest::newRow("1x5 column") << 1 << 5;
    QTest::newRow("7x5") << 7 << 5;
}

void TestBmpFile::layout()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out.bmp"));
    const QImage picture = pattern(width, height);
    saveBmp(picture, path);

    const QByteArray d = readAll(path);
    // Rounds a row up to a multiple of four bytes: a width of 1 gives (3 + 3) / 4 * 4 = 4, and a
    // width of 4 gives 15 / 4 * 4 = 12, with no padding.
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    // 54 is the 14-byte file header plus the 40-byte info header. This check comes first, as the
    // reads below rely on the length.
    QCOMPARE(d.size(), 54 + rowBytes * height);
    QCOMPARE(d.left(2), QByteArray("BM"));
    QCOMPARE(u32(d, 2), quint32(d.size()));
    QCOMPARE(u32(d, 6), 0u);
    QCOMPARE(u32(d, 10), 54u);
    QCOMPARE(u32(d, 14), 40u);
    QCOMPARE(qint32(u32(d, 18)), width);
    QCOMPARE(qint32(u32(d, 22)), height); // positive: bottom-up
    QCOMPARE(u16(d, 26), quint16(1));
    QCOMPARE(u16(d, 28), quint16(24));
    QCOMPARE(u32(d, 30), 0u);
    // The resolution at 38 and 42 is not looked at here; the comparison with the reference file
    // covers it.
    QCOMPARE(u32(d, 34), quint32(rowBytes * height));
    QCOMPARE(u32(d, 46), 0u);
    QCOMPARE(u32(d, 50), 0u);

    for (int y = 0; y < height; ++y) {
        // The last picture row is stored first. In the 2 × 3 picture a row takes 8 bytes, so y = 2
        // starts at 54 and y = 0 at 54 + 2 * 8 = 70.
        const int row = 54 + (height - 1 - y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            const QRgb expected = picture.pixel(x, y);
            const int at = row + x * 3;
            // Pixels lie in the file as blue, green, red.
            QCOMPARE(quint8(d[at]), quint8(qBlue(expected)));
            QCOMPARE(quint8(d[at + 1]), quint8(qGreen(expected)));
            QCOMPARE(quint8(d[at + 2]), quint8(qRed(expected)));
        }
        for (int pad = row + width * 3; pad < row + rowBytes; ++pad)
            QCOMPARE(d[pad], '\0');
    }
}

void TestBmpFile::matchesReferenceFile()
{
    // A 24-bit bottom-up file with padded rows from a public test suite: written back from its own
    // pixels, it must come out byte for byte the same.
    const QString reference = testData(QStringLiteral("images/bmpsuite-pillow/g/rgb24.bmp"));
    const QImage picture(reference);
    QVERIFY(!picture.isNull());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("copy.bmp"));
    saveBmp(picture, path);
    // The whole file is compared, so the header must match too, including the resolution, which
    // has to travel through the QImage.
    QCOMPARE(readAll(path), readAll(reference));
}

void TestBmpFile::otherFormats_data()
{
    QTest::addColumn<QImage>("picture");
    const QImage base = pattern(13, 6);
    QTest::newRow("premultiplied, opaque") << base.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QTest::newRow("8-bit palette") << QImage(testData(QStringLiteral("images/bmpsuite-pillow/g/pal8.bmp")));
    QTest::newRow("grey") << base.convertToFormat(QImage::Format_Grayscale8);
    // This conversion loses colour bits, so the test compares the saved file with the converted
    // picture and not with the pattern it came from.
    QTest::newRow("16-bit") << base.convertToFormat(QImage::Format_RGB16);
    QTest::newRow("top-down source") << QImage(testData(QStringLiteral("images/bmpsuite-pillow/g/pal8topdown.bmp")));
}

void TestBmpFile::otherFormats()
{
    QFETCH(QImage, picture);
    QVERIFY(!picture.isNull());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out.bmp"));
    saveBmp(picture, path);
    const QImage back(path);
    QCOMPARE(back.size(), picture.size());
    QCOMPARE(back.convertToFormat(QImage::Format_RGB32), picture.convertToFormat(QImage::Format_RGB32));
}

void TestBmpFile::replacesLongerFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out.bmp"));
    saveBmp(pattern(40, 30), path);
    saveBmp(pattern(3, 2), path);
    // No tail of the larger file is left behind.
    QCOMPARE(readAll(path).size(), 54 + 12 * 2);
    QCOMPARE(QImage(path).convertToFormat(QImage::Format_RGB32), pattern(3, 2));
}

void TestBmpFile::nullPictureWritesNothing()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out.bmp"));
    QVERIFY_THROWS_EXCEPTION(PictureError, saveBmp(QImage(), path));
    // Hidden entries are listed as well, so that a temporary file with a leading dot would be
    // found.
    QVERIFY(QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

void TestBmpFile::unwritableFolderKeepsOldFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out.bmp"));
    writeBytes(path, "an earlier file");
    {
        UnwritableFolder readOnly(folder.path());
        // If the folder stayed writable, the save would succeed and the test would say nothing
        // about failure.
        QVERIFY(readOnly.isActive());
        QVERIFY_THROWS_EXCEPTION(PictureError, saveBmp(pattern(8, 8), path));
    }
    QCOMPARE(readAll(path), QByteArray("an earlier file"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.bmp")});
}

void TestBmpFile::failedWriteKeepsOldFile()
{
    // The file system refuses the data part way through, as a full disk would.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out.bmp"));
    writeBytes(path, "an earlier file");

    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write returns an error instead, which saveBmp() can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit goes down, since a process may raise it again up to the hard limit
    // without privileges. The picture needs 54 + 900 * 200 = 180054 bytes, so 10000 is passed well
    // before the end.
    small.rlim_cur = 10000;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The outcome is kept in a flag and checked later, because a failing test macro returns at
    // once and would leave the small limit and the ignored signal in force for the tests that
    // follow.
    bool raised = false;
    try {
        saveBmp(pattern(300, 200), path);
    } catch (const PictureError &) {
        raised = true;
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(raised);
    QCOMPARE(readAll(path), QByteArray("an earlier file"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.bmp")});
}

// A folder that already has the file's name must make the save fail and must not be replaced by
// it.
void TestBmpFile::folderAtPath()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("taken.bmp"));
    QVERIFY(QDir().mkdir(path));
    QVERIFY_THROWS_EXCEPTION(PictureError, saveBmp(pattern(4, 4), path));
    QVERIFY(QFileInfo(path).isDir());
}

// QImage and files work without a GUI application, so the test needs no display.
QTEST_GUILESS_MAIN(TestBmpFile)
#include "tst_bmp_file.moc"
