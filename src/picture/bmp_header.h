#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// The fields of a BMP file's header and of its info header (BITMAPINFOHEADER's 40 bytes, or one of
// the longer versions that begin the same way) that the program's own BMP readers look at.
struct BmpHeader {
    static constexpr int FileHeaderSize = 14;
    static constexpr int InfoHeaderSize = 40;

    quint32 dataOffset = 0;
    quint32 infoSize = 0;
    qint32 width = 0;
    qint32 height = 0; // negative when the top row comes first
    quint16 planes = 0;
    quint16 bitCount = 0;
    quint32 compression = 0;
    qint32 dotsPerMeterX = 0;
    qint32 dotsPerMeterY = 0;
    quint32 coloursUsed = 0;
};

// The headers at the start of `head`; none when it does not begin with "BM" or is too short to hold
// an info header of 40 bytes. Nothing is judged beyond that: the readers decide what they take.
std::optional<BmpHeader> readBmpHeader(const QByteArray &head);
