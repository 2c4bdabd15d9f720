#pragma once

#include <QByteArray>
#include <QtGlobal>

// Decodes a GIF frame's LZW data (its sub-blocks joined, without their length bytes) into colour
// indices, as many at a time as the caller asks for, so that a frame is decoded a row at a time
// and never held whole. Quicker than giflib's own decoder, which finds each string's bytes one at a
// time on a stack: here each string is written once, straight to its place.
class GifLzwDecoder {
public:
    GifLzwDecoder(const QByteArray &data, int minimumCodeSize);

    // Writes the next `count` indices to `out`; false when the data ends too soon or holds a code
    // that cannot occur (or the code size is not one GIF allows).
    bool read(uchar *out, qint64 count);

private:
    inline int nextCode();

    static constexpr int MaxCodes = 4096;
    const uchar *m_data;
    const uchar *m_end;
    quint32 m_bits = 0;
    int m_bitCount = 0;
    int m_minimumCodeSize;
    int m_codeSize;
    int m_clear;
    int m_next;
    int m_previous = -1;
    bool m_failed = false;
    // Each code stands for the string of its prefix code followed by one more index; its length and
    // first index are kept too, so that a string can be written back to front in its place.
    quint16 m_prefix[MaxCodes] = {};
    uchar m_suffix[MaxCodes] = {};
    uchar m_first[MaxCodes] = {};
    quint16 m_length[MaxCodes] = {};
    // The end of a string that did not fit into the last read, given out first by the next.
    uchar m_spill[MaxCodes];
    int m_spillAt = 0, m_spillEnd = 0;
};
