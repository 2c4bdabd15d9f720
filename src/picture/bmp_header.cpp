/*
 * Picks the fields out of a bitmap's first 54 bytes, each from its fixed little-endian offset, so
 * the result does not depend on the machine's byte order.
 */
#include "picture/bmp_header.h"

#include <QtEndian>

std::optional<BmpHeader> readBmpHeader(const QByteArray &head)
{
    // 14 + 40 = 54 bytes cover the furthest read below, four bytes at offset 46.
    if (head.size() < BmpHeader::FileHeaderSize + BmpHeader::InfoHeaderSize || !head.startsWith("BM"))
        return std::nullopt;
    const char *h = head.constData();
    BmpHeader header;
    header.dataOffset = qFromLittleEndian<quint32>(h + 10);
    header.infoSize = qFromLittleEndian<quint32>(h + 14);
    header.width = qFromLittleEndian<qint32>(h + 18);
    header.height = qFromLittleEndian<qint32>(h + 22);
    header.planes = qFromLittleEndian<quint16>(h + 26);
    header.bitCount = qFromLittleEndian<quint16>(h + 28);
    header.compression = qFromLittleEndian<quint32>(h + 30);
    header.dotsPerMeterX = qFromLittleEndian<qint32>(h + 38);
    header.dotsPerMeterY = qFromLittleEndian<qint32>(h + 42);
    header.coloursUsed = qFromLittleEndian<quint32>(h + 46);
    return header;
}
