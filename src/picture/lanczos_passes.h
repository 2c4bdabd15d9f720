#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <vector>

// The two passes of the Lanczos scaler, for code that makes the source rows itself (the JPEG
// decoder hands them over as it decodes them). Not for general use: see lanczos.h.
namespace lanczos {

// Four channels of one pixel (in memory order: blue, green, red, alpha) side by side, so that the
// compiler works on them in one register. Floating point, because plain SSE2 has no fast 32-bit
// integer multiply.
using Channels = float __attribute__((vector_size(16)));

// A packed pixel (0xAARRGGBB) as channels.
inline Channels unpack(quint32 v)
{
    using Bytes = quint8 __attribute__((vector_size(4)));
    Bytes bytes;
    std::memcpy(&bytes, &v, sizeof bytes);
    return __builtin_convertvector(bytes, Channels);
}

// For each result pixel along one axis: the first source pixel it reads and the weights of those it reads.
struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights; // `stride` per result pixel
    int stride = 0;
};

// The taps that resample `from` source pixels to `to`. With `group` above 1 the source is read as
// averages of `group` pixels side by side (the last group may hold fewer), each standing at its
// middle, so the taps per result pixel stay few however much the picture shrinks.
Taps taps(int from, int to, int group = 1);

// Filters `count` source rows, as channels, across into out[0] to out[count - 1]: across.first.size()
// packed pixels each. Several rows at once share the loads of the weights.
void filterAcross(const Taps &across, const Channels *const *rows, quint32 *const *out, int count, bool premultiplied);

// The rows worth handing filterAcross at once.
constexpr int RowsAtOnce = 4;

// Filters result rows [y0, y1) down from `band`, which holds across-filtered rows from source row
// `bandTop` on, `width` pixels each. Result row y goes to rows[y] (one pointer per result row).
void filterDown(const Taps &down, const quint32 *band, int bandTop, int width, int y0, int y1, quint32 *const *rows,
                bool premultiplied);

// The source rows [first, end) that result rows [y0, y1) read.
inline void sourceRows(const Taps &down, int y0, int y1, int *first, int *end)
{
    *first = down.first[y0];
    *end = *first;
    for (int y = y0; y < y1; ++y)
        *end = std::max(*end, down.first[y] + down.count[y]);
}

// The number of threads worth using on `work` multiply-adds, at most `parts`.
int threadsFor(qint64 work, int parts);

} // namespace lanczos
