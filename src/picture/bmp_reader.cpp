#include "picture/bmp_reader.h"

#include "picture/picture_memory.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <vector>

namespace {

constexpr int FileHeaderSize = 14;
constexpr int InfoHeaderSize = 40;
constexpr int HeadersSize = FileHeaderSize + InfoHeaderSize;
// The largest side taken here; anything larger goes to Qt's reader, which has its own rules.
constexpr qint32 MaxSide = 32767;

} // namespace

QImage readPlainBmp(QIODevice &device)
{
    const qint64 start = device.pos();
    const QByteArray head = device.peek(HeadersSize);
    if (head.size() < HeadersSize || head.at(0) != 'B' || head.at(1) != 'M')
        return QImage();
    const char *h = head.constData();
    const quint32 dataOffset = qFromLittleEndian<quint32>(h + 10);
    const quint32 infoSize = qFromLittleEndian<quint32>(h + 14);
    const qint32 width = qFromLittleEndian<qint32>(h + 18);
    const qint32 signedHeight = qFromLittleEndian<qint32>(h + 22);
    const quint16 planes = qFromLittleEndian<quint16>(h + 26);
    const quint16 bitCount = qFromLittleEndian<quint16>(h + 28);
    const quint32 compression = qFromLittleEndian<quint32>(h + 30);
    const qint32 dotsX = qFromLittleEndian<qint32>(h + 38);
    const qint32 dotsY = qFromLittleEndian<qint32>(h + 42);
    const quint32 coloursUsed = qFromLittleEndian<quint32>(h + 46);
    // A negative height means the top row comes first.
    const bool topDown = signedHeight < 0;
    const qint64 magnitude = topDown ? -qint64(signedHeight) : qint64(signedHeight);
    if (infoSize != InfoHeaderSize || planes != 1 || bitCount != 24 || compression != 0 || width <= 0 || width > MaxSide
        || magnitude <= 0 || magnitude > MaxSide || coloursUsed != 0 || dataOffset != HeadersSize)
        return QImage();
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
    if (dotsX > 0)
        picture.setDotsPerMeterX(dotsX);
    if (dotsY > 0)
        picture.setDotsPerMeterY(dotsY);
    return picture;
}
