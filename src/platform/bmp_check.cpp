/*
 * Compares the pixel bytes a BMP header calls for with the size of the file. The fields are read
 * as little-endian numbers at fixed offsets without bounds checks, so the length tests must come
 * before the reads.
 */
#include "platform/bmp_check.h"

#include <QtEndian>

namespace {

quint32 u32(const QByteArray &d, int at) { return qFromLittleEndian<quint32>(d.constData() + at); }
quint16 u16(const QByteArray &d, int at) { return qFromLittleEndian<quint16>(d.constData() + at); }
qint32 i32(const QByteArray &d, int at) { return qFromLittleEndian<qint32>(d.constData() + at); }

} // namespace

bool bmpDataComplete(const QByteArray &header, qint64 fileSize)
{
    if (header.size() < 26 || !header.startsWith("BM"))
        return true;
    const quint64 dataOffset = u32(header, 10);
    const quint32 headerSize = u32(header, 14);
    quint64 width = 0, height = 0, bitCount = 0, compression = 0, imageSize = 0;
    // The 12-byte header stores 16-bit sides and has no compression field, so its data counts as
    // uncompressed.
    if (headerSize == 12) {
        width = u16(header, 18);
        height = u16(header, 20);
        bitCount = u16(header, 24);
    } else {
        if (header.size() < 38)
            return true;
        const qint32 w = i32(header, 18);
        const qint32 h = i32(header, 22);
        width = w < 0 ? 0 : quint64(w);
        // A negative height marks rows stored top to bottom. It is widened before the sign
        // changes, since -2147483648 has no positive 32-bit counterpart.
        height = h < 0 ? quint64(-qint64(h)) : quint64(h);
        bitCount = u16(header, 28);
        compression = u32(header, 30);
        imageSize = u32(header, 34);
    }
    quint64 needed = 0;
    const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
    // Rows are padded to four bytes: 5 pixels at 24 bits are 120 bits, which become 16 bytes.
    if (uncompressed && bitCount > 0 && bitCount <= 32)
        needed = (width * bitCount + 31) / 32 * 4 * height;
    else if (imageSize > 0)
        needed = imageSize;
    else
        return true;
    return quint64(fileSize) >= dataOffset + needed;
}
