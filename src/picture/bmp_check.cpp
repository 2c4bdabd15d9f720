#include "picture/bmp_check.h"

#include <QBuffer>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr quint32 BiRgb = 0;
constexpr quint32 BiRle8 = 1;
constexpr quint32 BiRle4 = 2;
constexpr quint32 BiBitfields = 3;
constexpr quint32 BiAlphaBitfields = 6;

// The first bytes of a file, zero beyond its end, so that every field can be read without a bound
// test of its own.
struct HeaderBytes {
    explicit HeaderBytes(const QByteArray &data)
        : size(std::min<qsizetype>(data.size(), sizeof bytes))
    {
        std::memcpy(bytes, data.constData(), size_t(size));
    }
    quint32 u32(int at) const { return qFromLittleEndian<quint32>(bytes + at); }
    quint16 u16(int at) const { return qFromLittleEndian<quint16>(bytes + at); }
    qint32 i32(int at) const { return qFromLittleEndian<qint32>(bytes + at); }

    uchar bytes[64] = {};
    qsizetype size = 0;
};

struct BmpHeader {
    quint64 dataOffset = 0;
    quint32 headerSize = 0;
    quint64 width = 0;
    quint64 height = 0;
    quint32 bitCount = 0;
    quint32 compression = 0;
    quint64 imageSize = 0;
};

// Reads the fields that decide how much pixel data follows; false when the bytes are no BMP header
// this check can judge.
bool readHeader(const QByteArray &data, BmpHeader &out)
{
    const HeaderBytes header(data);
    if (header.size < 26 || header.bytes[0] != 'B' || header.bytes[1] != 'M')
        return false;
    out.dataOffset = header.u32(10);
    out.headerSize = header.u32(14);
    if (out.headerSize == 12) {
        out.width = header.u16(18);
        out.height = header.u16(20);
        out.bitCount = header.u16(24);
        return true;
    }
    if (header.size < 38)
        return false;
    const qint32 w = header.i32(18);
    const qint32 h = header.i32(22);
    out.width = w < 0 ? 0 : quint64(w);
    out.height = h < 0 ? quint64(-qint64(h)) : quint64(h);
    out.bitCount = header.u16(28);
    out.compression = header.u32(30);
    out.imageSize = header.u32(34);
    return true;
}

bool isRunLength(const BmpHeader &h)
{
    return h.headerSize != 12
           && ((h.compression == BiRle8 && h.bitCount == 8) || (h.compression == BiRle4 && h.bitCount == 4));
}

// Whether `size` bytes of data starting at `offset` fit in a file of `fileSize` bytes.
bool fits(quint64 offset, quint64 size, qint64 fileSize)
{
    if (fileSize < 0)
        return false;
    return offset <= quint64(fileSize) && size <= quint64(fileSize) - offset;
}

} // namespace

bool bmpDataComplete(const QByteArray &header, qint64 fileSize)
{
    BmpHeader h;
    if (!readHeader(header, h))
        return true;
    const bool uncompressed = h.headerSize == 12 || h.compression == BiRgb || h.compression == BiBitfields
                              || h.compression == BiAlphaBitfields;
    if (uncompressed && h.bitCount > 0 && h.bitCount <= 32) {
        const quint64 rowBytes = (h.width * h.bitCount + 31) / 32 * 4;
        // A header can claim more rows than any file could hold; that must not wrap around.
        if (rowBytes != 0 && h.height > std::numeric_limits<quint64>::max() / rowBytes)
            return false;
        return fits(h.dataOffset, rowBytes * h.height, fileSize);
    }
    if (isRunLength(h))
        return fits(h.dataOffset, 0, fileSize);
    if (h.imageSize > 0)
        return fits(h.dataOffset, h.imageSize, fileSize);
    return true;
}

bool bmpRunLengthComplete(QIODevice &data, quint32 width, quint32 height, bool fourBits)
{
    // Read byte by byte from the device's own buffer: a large file is walked, never held whole.
    auto next = [&data](uchar &byte) {
        char c = 0;
        if (!data.getChar(&c))
            return false;
        byte = uchar(c);
        return true;
    };
    quint64 x = 0;
    quint64 y = 0;
    while (y < height) {
        uchar count = 0;
        uchar code = 0;
        if (!next(count) || !next(code))
            break;
        if (count > 0) {
            x += count;
            continue;
        }
        if (code == 0) { // end of line
            ++y;
            x = 0;
        } else if (code == 1) { // end of bitmap
            return true;
        } else if (code == 2) { // move right and up
            uchar dx = 0;
            uchar dy = 0;
            if (!next(dx) || !next(dy))
                return false;
            x += dx;
            y += dy;
        } else { // a run of literal pixels, padded to a whole number of 16-bit words
            const qint64 bytes = fourBits ? (code + 3) / 4 * 2 : (code + 1) / 2 * 2;
            if (data.skip(bytes) != bytes)
                return false;
            x += code;
        }
    }
    return y >= height || (y + 1 == height && x >= width);
}

bool bmpRunLengthComplete(const QByteArray &data, quint32 width, quint32 height, bool fourBits)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return bmpRunLengthComplete(buffer, width, height, fourBits);
}

bool bmpDataComplete(QIODevice &device)
{
    const QByteArray header = device.peek(64);
    if (!bmpDataComplete(header, device.size()))
        return false;
    BmpHeader h;
    if (!readHeader(header, h) || !isRunLength(h) || device.isSequential())
        return true;
    const qint64 start = device.pos();
    if (!device.seek(qint64(h.dataOffset)))
        return false;
    const bool complete = bmpRunLengthComplete(device, quint32(h.width), quint32(h.height), h.bitCount == 4);
    device.seek(start);
    return complete;
}
