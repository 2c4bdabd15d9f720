#include "picture/gif_lzw.h"

#include <algorithm>
#include <cstring>

GifLzwDecoder::GifLzwDecoder(const QByteArray &data, int minimumCodeSize)
    : m_data(reinterpret_cast<const uchar *>(data.constData()))
    , m_end(m_data + data.size())
    , m_minimumCodeSize(minimumCodeSize)
    , m_codeSize(minimumCodeSize + 1)
    , m_clear(1 << std::clamp(minimumCodeSize, 1, 8))
    , m_next(m_clear + 2)
{
    m_failed = minimumCodeSize < 1 || minimumCodeSize > 8;
    for (int code = 0; code < m_clear; ++code) {
        m_suffix[code] = m_first[code] = uchar(code);
        m_length[code] = 1;
    }
}

inline int GifLzwDecoder::nextCode()
{
    // Least significant bit first, as GIF packs the codes.
    while (m_bitCount < m_codeSize) {
        if (m_data == m_end)
            return -1;
        m_bits |= quint32(*m_data++) << m_bitCount;
        m_bitCount += 8;
    }
    const int code = int(m_bits & ((1u << m_codeSize) - 1));
    m_bits >>= m_codeSize;
    m_bitCount -= m_codeSize;
    return code;
}

bool GifLzwDecoder::read(uchar *out, qint64 count)
{
    if (m_failed)
        return false;
    qint64 at = 0;
    if (m_spillAt < m_spillEnd) {
        const int n = int(std::min<qint64>(m_spillEnd - m_spillAt, count));
        std::memcpy(out, m_spill + m_spillAt, size_t(n));
        m_spillAt += n;
        at = n;
    }
    while (at < count) {
        const int code = nextCode();
        if (code < 0 || code == m_clear + 1) {
            m_failed = true;
            return false;
        }
        if (code == m_clear) {
            m_codeSize = m_minimumCodeSize + 1;
            m_next = m_clear + 2;
            m_previous = -1;
            continue;
        }
        if (m_previous < 0) {
            // The first code after a clear adds no string.
            if (code >= m_clear) {
                m_failed = true;
                return false;
            }
            out[at++] = uchar(code);
            m_previous = code;
            continue;
        }
        if (code > m_next || (code == m_next && m_next >= MaxCodes)) {
            m_failed = true;
            return false;
        }
        if (m_next < MaxCodes) {
            // The new string is the previous one and the first index of this one, which for a code
            // not yet known (the one being made now) is the previous string's own first index.
            m_prefix[m_next] = quint16(m_previous);
            m_suffix[m_next] = code == m_next ? m_first[m_previous] : m_first[code];
            m_first[m_next] = m_first[m_previous];
            m_length[m_next] = quint16(m_length[m_previous] + 1);
            ++m_next;
            // The code size grows when the next code no longer fits; at 4096 codes the table stays
            // full until the encoder clears it.
            if (m_next == (1 << m_codeSize) && m_codeSize < 12)
                ++m_codeSize;
        }
        // Written back to front; a string that runs past this read goes through the spare buffer.
        const int n = m_length[code];
        uchar *target = at + n <= count ? out + at : m_spill;
        int c = code;
        for (int i = n - 1; i > 0; --i) {
            target[i] = m_suffix[c];
            c = m_prefix[c];
        }
        target[0] = uchar(c);
        if (target == m_spill) {
            const int fits = int(count - at);
            std::memcpy(out + at, m_spill, size_t(fits));
            m_spillAt = fits;
            m_spillEnd = n;
            at = count;
        } else {
            at += n;
        }
        m_previous = code;
    }
    return true;
}
