#include "picture/gif_lzw.h"

#include <cstring>

namespace {

constexpr int MaxCodes = 4096;

// The codes, least significant bit first, as GIF packs them.
class CodeReader {
public:
    explicit CodeReader(const QByteArray &data)
        : m_data(reinterpret_cast<const uchar *>(data.constData()))
        , m_end(m_data + data.size())
    {
    }
    // The next code of `bits` bits, or -1 when the data has ended.
    int next(int bits)
    {
        while (m_count < bits) {
            if (m_data == m_end)
                return -1;
            m_bits |= quint32(*m_data++) << m_count;
            m_count += 8;
        }
        const int code = int(m_bits & ((1u << bits) - 1));
        m_bits >>= bits;
        m_count -= bits;
        return code;
    }

private:
    const uchar *m_data;
    const uchar *m_end;
    quint32 m_bits = 0;
    int m_count = 0;
};

} // namespace

bool decodeGifLzw(const QByteArray &data, int minimumCodeSize, uchar *out, qint64 count)
{
    if (minimumCodeSize < 1 || minimumCodeSize > 8)
        return false;
    // Each code stands for the string of its prefix code followed by one more index; its length and
    // first index are kept too, so that a string can be written back to front in its place.
    quint16 prefix[MaxCodes];
    uchar suffix[MaxCodes];
    uchar first[MaxCodes];
    quint16 length[MaxCodes];
    const int clear = 1 << minimumCodeSize;
    const int end = clear + 1;
    for (int code = 0; code < clear; ++code) {
        prefix[code] = 0;
        suffix[code] = first[code] = uchar(code);
        length[code] = 1;
    }

    CodeReader reader(data);
    int bits = minimumCodeSize + 1;
    int next = clear + 2;
    int previous = -1;
    qint64 at = 0;
    uchar spill[MaxCodes];
    while (at < count) {
        const int code = reader.next(bits);
        if (code < 0)
            return false;
        if (code == clear) {
            bits = minimumCodeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end)
            return false;
        if (previous < 0) {
            // The first code after a clear adds no string.
            if (code >= clear)
                return false;
            out[at++] = uchar(code);
            previous = code;
            continue;
        }
        if (code > next || (code == next && next >= MaxCodes))
            return false;
        if (next < MaxCodes) {
            // The new string is the previous one and the first index of this one, which for a code
            // not yet known (the one being made) is the previous string's own first index.
            prefix[next] = quint16(previous);
            suffix[next] = code == next ? first[previous] : first[code];
            first[next] = first[previous];
            length[next] = quint16(length[previous] + 1);
            ++next;
            // The code size grows when the next code no longer fits; at 4096 codes the table stays
            // full until the encoder clears it.
            if (next == (1 << bits) && bits < 12)
                ++bits;
        }
        // Written back to front; a string that would run past the frame's end goes through a spare
        // buffer and only its first part is kept.
        const int n = length[code];
        uchar *target = at + n <= count ? out + at : spill;
        int c = code;
        for (int i = n - 1; i > 0; --i) {
            target[i] = suffix[c];
            c = prefix[c];
        }
        target[0] = uchar(c);
        if (target == spill)
            std::memcpy(out + at, spill, size_t(count - at));
        at += n;
        previous = code;
    }
    return true;
}
