/*
 * Turns a picture into 24-bit bitmap bytes and puts them on a device or, through a temporary file,
 * at a path. saveBmp opens the file and hands it to writeBmp, which checks the picture and its
 * size before the first byte goes out, then sends the headers and the rows in blocks. Failures
 * inside writeBmp travel as PictureError; saveBmp catches them, drops the temporary file and
 * raises them again with the errno it noted.
 */
#include "picture/bmp_file.h"

#include "picture/picture_error.h"

#include <QByteArray>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr int FileHeaderSize = 14;
constexpr int InfoHeaderSize = 40;
constexpr int PixelsPerMetre = 2835; // 72 dots per inch
// Rows are gathered into blocks of about this size before each write.
constexpr qint64 BlockBytes = 1 << 20;

void put16(char *at, quint16 value) { qToLittleEndian(value, at); }
void put32(char *at, quint32 value) { qToLittleEndian(value, at); }

QByteArray headers(int width, int height, quint32 imageBytes)
{
    // The zero fill also supplies the fields not set below: the reserved bytes at 6 to 9 and the
    // colour counts at 46 to 53.
    QByteArray header(FileHeaderSize + InfoHeaderSize, '\0');
    char *d = header.data();
    d[0] = 'B';
    d[1] = 'M';
    put32(d + 2, quint32(FileHeaderSize + InfoHeaderSize) + imageBytes);
    put32(d + 10, FileHeaderSize + InfoHeaderSize);
    put32(d + 14, InfoHeaderSize);
    put32(d + 18, quint32(width));
    put32(d + 22, quint32(height)); // positive: the bottom row comes first
    put16(d + 26, 1);
    put16(d + 28, 24);
    put32(d + 30, 0); // BI_RGB
    put32(d + 34, imageBytes);
    put32(d + 38, PixelsPerMetre);
    put32(d + 42, PixelsPerMetre);
    return header;
}

// A short write counts as a failure too; the rest is not tried again.
void writeAll(QIODevice &device, const char *data, qint64 size)
{
    if (device.write(data, size) != size)
        throw PictureError("the bitmap could not be written");
}

} // namespace

void writeBmp(const QImage &picture, QIODevice &device)
{
    if (picture.isNull())
        throw PictureError("there is no picture to write");
    // The row loop reads each pixel as a QRgb, which holds only for 32-bit formats like these two.
    // Alpha is not written.
    const QImage source = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
                              ? picture
                              : picture.convertToFormat(QImage::Format_RGB32);
    if (source.isNull())
        throw PictureError("no memory to convert the picture");

    const int width = source.width();
    const int height = source.height();
    // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, so (15 + 3) / 4 * 4 =
    // 16.
    const qint64 rowBytes = (qint64(width) * 3 + 3) / 4 * 4;
    const qint64 imageBytes = rowBytes * height;
    // The header stores the file size in 32 bits, so a larger sum would wrap there.
    if (imageBytes + FileHeaderSize + InfoHeaderSize > qint64(0xFFFFFFFFu))
        throw PictureError("the picture is too large for a bitmap file");

    // At 1000 pixels across, a row is 3000 bytes and a block holds 349 rows. A row longer than
    // BlockBytes still gets a block of its own.
    const qint64 rowsPerBlock = std::max<qint64>(1, BlockBytes / rowBytes);
    QByteArray block;
    block.resize(qsizetype(std::min<qint64>(rowsPerBlock, height) * rowBytes));

    const QByteArray header = headers(width, height, quint32(imageBytes));
    writeAll(device, header.constData(), header.size());

    // Both loops share y, so each block resumes at the row where the last one stopped.
    int y = height - 1;
    while (y >= 0) {
        char *out = block.data();
        qint64 rows = 0;
        for (; rows < rowsPerBlock && y >= 0; ++rows, --y) {
            const auto *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
            char *pixel = out;
            for (int x = 0; x < width; ++x) {
                *pixel++ = char(qBlue(line[x]));
                *pixel++ = char(qGreen(line[x]));
                *pixel++ = char(qRed(line[x]));
            }
            std::memset(pixel, 0, size_t(out + rowBytes - pixel));
            out += rowBytes;
        }
        // The last block may be partly filled; only its gathered rows are sent.
        writeAll(device, block.constData(), rows * rowBytes);
    }
}

void saveBmp(const QImage &picture, const QString &path)
{
    // QSaveFile refuses a folder without asking the system, which then gives no reason.
    if (QFileInfo(path).isDir())
        throw BitmapSaveError("a folder has that name", EISDIR);
    QSaveFile file(path);
    // Each step starts with no error noted, so that what the system says afterwards is its own.
    errno = 0;
    // Unbuffered, so that every failed write shows in its own result rather than at commit.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw BitmapSaveError("the bitmap file could not be opened", errno);
    errno = 0;
    try {
        writeBmp(picture, file);
    } catch (const PictureError &error) {
        // Copied first, because cancelWriting may itself change errno.
        const int cause = errno;
        file.cancelWriting();
        throw BitmapSaveError(error.what(), cause);
    }
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        const int cause = errno;
        file.cancelWriting();
        throw BitmapSaveError("the bitmap could not be written", cause);
    }
    errno = 0;
    if (!file.commit())
        throw BitmapSaveError("the bitmap could not be saved", errno);
}
