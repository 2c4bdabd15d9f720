#include "picture/bmp_fields.h"

#include "picture/bmp_header.h"
#include "picture/decoded_picture.h"

#include <QIODevice>
#include <QtEndian>

#include <array>
#include <bit>

namespace {

constexpr quint32 BiRgb = 0, BiBitfields = 3, BiAlphaBitfields = 6;

// One channel's mask: where its bits start, how many there are, and the widening of each value.
struct Field {
    quint32 mask = 0;
    int shift = 0;
    int bits = 0;
    std::array<quint8, 256> wide{}; // for up to 8 bits; wider fields keep their top eight

    bool set(quint32 m)
    {
        mask = m;
        if (m == 0)
            return true;
        shift = std::countr_zero(m);
        bits = std::popcount(m);
        if (bits < 32 && (m >> shift) != (quint32(1) << bits) - 1)
            return false; // not a run of bits
        for (quint32 v = 0; bits <= 8 && v < (quint32(1) << bits); ++v) {
            // The value's bits repeated until eight are filled: abcde becomes abcdeabc.
            quint32 out = 0;
            int filled = 0;
            for (; filled < 8; filled += bits)
                out = out << bits | v;
            wide[v] = quint8(out >> (filled - 8));
        }
        return true;
    }

    int of(quint32 pixel) const
    {
        if (mask == 0)
            return 0;
        const quint32 v = (pixel & mask) >> shift;
        return bits <= 8 ? wide[v] : int(v >> (bits - 8));
    }
};

} // namespace

QImage readBitfieldsBmp(QIODevice &device)
{
    // The masks stand after the 40 bytes of the info header that readBmpHeader reads.
    const QByteArray head = device.peek(BmpHeader::FileHeaderSize + 124);
    const std::optional<BmpHeader> header = readBmpHeader(head);
    if (!header)
        return QImage();
    const char *h = head.constData();
    const quint32 dataOffset = header->dataOffset;
    const quint32 infoSize = header->infoSize;
    const qint32 width = header->width;
    const qint32 signedHeight = header->height;
    const quint16 bitCount = header->bitCount;
    const quint32 compression = header->compression;
    if (infoSize < 40 || infoSize > 124 || width <= 0 || signedHeight == 0 || signedHeight == INT32_MIN)
        return QImage();
    if (!(bitCount == 16 && compression == BiRgb)
        && !((bitCount == 16 || bitCount == 32) && (compression == BiBitfields || compression == BiAlphaBitfields)))
        return QImage();
    // The masks follow a 40-byte header, and stand inside the longer ones. Some writers (ImageMagick's
    // BMP3 among them) name BI_BITFIELDS and leave the masks out, the pixels right after the header:
    // those take the masks a plain bitmap of that depth has.
    quint32 masks[4] = {0x7C00, 0x03E0, 0x001F, 0};
    if (bitCount == 32) {
        masks[0] = 0xFF0000;
        masks[1] = 0xFF00;
        masks[2] = 0xFF;
    }
    const int count = compression == BiAlphaBitfields || infoSize >= 56 ? 4 : 3;
    if (compression != BiRgb && (infoSize > 40 || dataOffset >= 14 + 40 + quint32(count) * 4)) {
        if (head.size() < 14 + 40 + count * 4)
            return QImage();
        for (int i = 0; i < count; ++i)
            masks[i] = qFromLittleEndian<quint32>(h + 54 + 4 * i);
        if (compression == BiBitfields && infoSize < 56)
            masks[3] = 0;
    }
    Field fields[4];
    for (int i = 0; i < 4; ++i)
        if (!fields[i].set(masks[i]))
            return QImage();
    if ((masks[0] & masks[1]) || (masks[0] & masks[2]) || (masks[1] & masks[2])
        || (masks[3] & (masks[0] | masks[1] | masks[2])))
        return QImage();

    const bool topDown = signedHeight < 0;
    const int height = topDown ? -signedHeight : signedHeight;
    const qint64 rowBytes = (qint64(width) * bitCount + 31) / 32 * 4;
    if (qint64(dataOffset) + rowBytes * height > device.size())
        return QImage();
    QImage picture = decodedPicture(QSize(width, height), masks[3] ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const qint64 start = device.pos();
    if (!device.seek(start + dataOffset))
        return QImage();
    QByteArray row(rowBytes, Qt::Uninitialized);
    for (int y = 0; y < height; ++y) {
        if (device.read(row.data(), rowBytes) != rowBytes) {
            device.seek(start);
            return QImage();
        }
        auto *out = reinterpret_cast<QRgb *>(picture.scanLine(topDown ? y : height - 1 - y));
        const auto *in = reinterpret_cast<const uchar *>(row.constData());
        for (int x = 0; x < width; ++x) {
            const quint32 pixel =
                bitCount == 16 ? qFromLittleEndian<quint16>(in + 2 * x) : qFromLittleEndian<quint32>(in + 4 * x);
            out[x] = qRgba(fields[0].of(pixel), fields[1].of(pixel), fields[2].of(pixel),
                           masks[3] ? fields[3].of(pixel) : 255);
        }
    }
    return picture;
}
