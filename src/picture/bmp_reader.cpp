#include "picture/bmp_reader.h"

#include "picture/bmp_header.h"
#include "picture/picture_memory.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <vector>

namespace {

// The largest side taken here; anything larger goes to Qt's reader, which has its own rules.
constexpr qint32 MaxSide = 32767;

} // namespace

QImage readPlainBmp(QIODevice &device)
{
    const qint64 start = device.pos();
    const std::optional<BmpHeader> header =
        readBmpHeader(device.peek(BmpHeader::FileHeaderSize + BmpHeader::InfoHeaderSize));
    if (!header)
        return QImage();
    const qint32 width = header->width;
    // A negative height means the top row comes first.
    const bool topDown = header->height < 0;
    const qint64 magnitude = topDown ? -qint64(header->height) : qint64(header->height);
    if (header->infoSize != BmpHeader::InfoHeaderSize || header->planes != 1 || header->bitCount != 24
        || header->compression != 0 || width <= 0 || width > MaxSide || magnitude <= 0 || magnitude > MaxSide
        || header->coloursUsed != 0 || header->dataOffset != BmpHeader::FileHeaderSize + BmpHeader::InfoHeaderSize)
        return QImage();
    const quint32 dataOffset = header->dataOffset;
    const int height = int(magnitude);

    const qint64 stride = (qint64(width) * 3 + 3) / 4 * 4;
    // Too large a picture, or a short file, is Qt's reader's to refuse, with its reasons.
    if (device.size() < qint64(dataOffset) + stride * height || !wholePictureCanBeHad(QSize(width, height)))
        return QImage();
    QImage picture(width, height, QImage::Format_RGB32);
    if (picture.isNull() || !device.seek(start + dataOffset))
        return QImage();

    // A block of rows at a time: few reads, and a buffer that stays small whatever the picture.
    const int rowsPerRead = int(std::max<qint64>(1, (1 << 20) / stride));
    // One byte more than the rows, so that the last pixel can be read four bytes at a time too.
    std::vector<char> buffer(size_t(stride) * size_t(rowsPerRead) + 1);
    for (int row = 0; row < height; row += rowsPerRead) {
        const int rows = std::min(rowsPerRead, height - row);
        const qint64 bytes = stride * rows;
        if (device.read(buffer.data(), bytes) != bytes) {
            device.seek(start);
            return QImage();
        }
        for (int i = 0; i < rows; ++i) {
            const int fileRow = row + i;
            const int y = topDown ? fileRow : height - 1 - fileRow;
            const char *in = buffer.data() + stride * i;
            auto *out = reinterpret_cast<quint32 *>(picture.scanLine(y));
            // Blue, green, red in the file; the fourth byte read is the next pixel's, replaced by
            // the opaque alpha.
            for (int x = 0; x < width; ++x, in += 3)
                out[x] = qFromLittleEndian<quint32>(in) | 0xFF000000u;
        }
    }
    // Qt's reader keeps the resolution the header gives.
    if (header->dotsPerMeterX > 0)
        picture.setDotsPerMeterX(header->dotsPerMeterX);
    if (header->dotsPerMeterY > 0)
        picture.setDotsPerMeterY(header->dotsPerMeterY);
    return picture;
}
