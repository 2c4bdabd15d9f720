/*
 * Compares readPlainBmp() with Qt's own BMP reader, byte array by byte array. The rows come from
 * pictures saved by saveBmp(), from changed copies of these, and from sample files, and say
 * whether the plain reader takes them. A picture it takes must equal Qt's in pixels and
 * resolution; one it refuses must leave the device at its start. The last test loads sample files
 * through PictureHolder, where both readers work together.
 */
#include "picture/bmp_file.h"
#include "picture/bmp_reader.h"
#include "picture/picture_holder.h"
#include "picture_support.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

// The plain BMP reader must give exactly what Qt's reader gives for every file it takes, and leave
// every other file to Qt's reader untouched.
class TestBmpReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matchesQtsReader_data();
    void matchesQtsReader();
    void holderLoadsWhatItLeavesToQt_data();
    void holderLoadsWhatItLeavesToQt();
};

namespace {

QImage noise(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    // The seed depends on the size alone, so a given size has the same pixels on every run: 37 ×
    // 11 is seeded with 293014.
    QRandomGenerator random(quint32(width * 7919 + height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, random.generate() | 0xFF000000u);
    return picture;
}

// The bytes of a BMP as Pellavo writes it.
QByteArray written(const QImage &picture)
{
    // The folder is deleted on return, after the bytes have been read into memory.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.bmp"));
    saveBmp(picture, path);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The same file stored top row first, as a negative height says.
QByteArray topDown(QByteArray bytes)
{
    // Expects the 54-byte header and 24-bit rows that saveBmp() writes. At 37 × 11 a row takes 112
    // bytes, so copying begins with the last stored row at 54 + 10 * 112 = 1174, and the height
    // becomes -11.
    const qint32 width = qFromLittleEndian<qint32>(bytes.constData() + 18);
    const qint32 height = qFromLittleEndian<qint32>(bytes.constData() + 22);
    const qsizetype stride = (qsizetype(width) * 3 + 3) / 4 * 4;
    QByteArray flipped = bytes.left(54);
    for (qint32 row = height - 1; row >= 0; --row)
        flipped += bytes.mid(54 + row * stride, stride);
    qToLittleEndian<qint32>(-height, flipped.data() + 22);
    return flipped;
}

QByteArray fileBytes(const QString &relative)
{
    QFile file(testData(relative));
    // Stops the program, because an empty array would be refused by the reader and so pass as a
    // row that expects refusal.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test picture %s", qPrintable(relative));
    return file.readAll();
}

// Overwrites four bytes in a copy of its own, so the calls can be nested and the caller's array
// stays as it was.
QByteArray withField(QByteArray bytes, int at, quint32 value)
{
    qToLittleEndian<quint32>(value, bytes.data() + at);
    return bytes;
}

} // namespace

void TestBmpReader::matchesQtsReader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("taken");
    const QImage odd = noise(37, 11);
    QTest::newRow("Pellavo's own, 1 × 1") << written(noise(1, 1)) << true;
    QTest::newRow("Pellavo's own, padded rows") << written(noise(3, 2)) << true;
    QTest::newRow("Pellavo's own, 37 × 11") << written(odd) << true;
    // 1600 rows of 2100 bytes come to 3360000 bytes of pixels.
    QTest::newRow("Pellavo's own, rows of many reads") << written(noise(700, 1600)) << true;
    QTest::newRow("top row first") << topDown(written(odd)) << true;
    QTest::newRow("no resolution given") << withField(withField(written(odd), 38, 0), 42, 0) << true;
    QTest::newRow("bmpsuite rgb24") << fileBytes(QStringLiteral("images/bmpsuite-pillow/g/rgb24.bmp")) << true;
    // Left to Qt: what this reader does not read the way Qt does, or at all.
    QTest::newRow("a colour table in a 24-bit file")
        << fileBytes(QStringLiteral("images/bmpsuite-pillow/g/rgb24pal.bmp")) << false;
    QTest::newRow("32 bits") << fileBytes(QStringLiteral("images/bmpsuite-pillow/g/rgb32.bmp")) << false;
    QTest::newRow("8-bit palette") << fileBytes(QStringLiteral("images/bmpsuite-pillow/g/pal8.bmp")) << false;
    QTest::newRow("pixels elsewhere than after the header") << withField(written(odd), 10, 60) << false;
    // A row ends in one byte of padding, so taking off five bytes also loses pixel data.
    QTest::newRow("cut short") << written(odd).chopped(5) << false;
    QTest::newRow("compressed") << withField(written(odd), 30, 1) << false;
    // This height cannot be made positive, since a 32-bit int ends at 2147483647.
    QTest::newRow("height of the most negative number") << withField(written(odd), 22, 0x80000000u) << false;
    // The four bytes hold two fields: 2 goes into the planes at 26, and 24 is put back as the bit
    // depth at 28, so only the planes are wrong.
    QTest::newRow("two planes") << withField(written(odd), 26, 2 | (24u << 16)) << false;
    // Longer than a header, so it must be refused for its content and not for its length.
    QTest::newRow("not a BMP") << QByteArray("GIF89a and more bytes than a header would need, more and more...")
                               << false;
}

void TestBmpReader::matchesQtsReader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, taken);
    QBuffer device(&bytes);
    QVERIFY(device.open(QIODevice::ReadOnly));
    const QImage mine = readPlainBmp(device);
    QCOMPARE(!mine.isNull(), taken);
    if (!taken) {
        // A refused device has to stand at its start again, because Qt's reader continues with the
        // same one.
        QCOMPARE(device.pos(), qint64(0));
        return;
    }
    // Qt gets a fresh buffer, as the first has been read from.
    QBuffer again(&bytes);
    again.open(QIODevice::ReadOnly);
    const QImage qts = QImageReader(&again, "bmp").read();
    QVERIFY(!qts.isNull());
    QCOMPARE(mine.format(), QImage::Format_RGB32);
    QCOMPARE(mine, qts.convertToFormat(QImage::Format_RGB32));
    // Comparing two QImages does not cover the resolution, so it is checked apart.
    QCOMPARE(mine.dotsPerMeterX(), qts.dotsPerMeterX());
    QCOMPARE(mine.dotsPerMeterY(), qts.dotsPerMeterY());
}

void TestBmpReader::holderLoadsWhatItLeavesToQt_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("a colour table in a 24-bit file") << QStringLiteral("images/bmpsuite-pillow/g/rgb24pal.bmp");
    QTest::newRow("32 bits") << QStringLiteral("images/bmpsuite-pillow/g/rgb32.bmp");
    QTest::newRow("8-bit palette, top row first") << QStringLiteral("images/bmpsuite-pillow/g/pal8topdown.bmp");
    // The counterpart to the rows above: here the holder's picture comes from the plain reader.
    QTest::newRow("taken by the plain reader") << QStringLiteral("images/bmpsuite-pillow/g/rgb24.bmp");
}

// The holder asks the plain reader first; a file it leaves to Qt must still decode as Qt alone
// decodes it, and one it takes must give Qt's picture.
void TestBmpReader::holderLoadsWhatItLeavesToQt()
{
    QFETCH(QString, relative);
    PictureHolder holder;
    holder.load(testData(relative));
    // Both sides are converted to one format, because QImages of different formats never compare
    // equal and Qt may decode a palette file into an indexed one.
    const QImage qts = QImage(testData(relative)).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(holder.picture().convertToFormat(QImage::Format_RGB32), qts);
}

QTEST_GUILESS_MAIN(TestBmpReader)
#include "tst_bmp_reader.moc"
