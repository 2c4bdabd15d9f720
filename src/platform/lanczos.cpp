/*
 * Resizes a picture with a Lanczos filter in two passes, across and then down, so a pixel costs
 * the sum of the two filter widths and not their product. taps() works out beforehand, for each
 * axis, which source pixels feed a result pixel and with what weights; the passes add in whole
 * numbers and pack the sums with clampPixel(). shareRows() returns only when its bands of rows are
 * done, since the second pass reads what the first wrote.
 */
#include "platform/lanczos.h"

#include <QThread>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace {

constexpr int Lobes = 3;
// Weights are whole numbers with 16384 standing for 1. A full channel at full weight is 255 *
// 16384, about 4.2 million, so a 32-bit sum has room for the filter's overshoot.
constexpr int WeightBits = 14;

// The kernel is 1 at 0, crosses 0 at 1 and 2 and stays 0 from 3 on. Between 1 and 2 it is
// negative, about -0.135 at 1.5, which sharpens edges but lets sums leave the range 0 to 255.
double lanczos(double x)
{
    x = std::abs(x);
    if (x < 1e-9)
        return 1.0;
    if (x >= Lobes)
        return 0.0;
    const double px = std::numbers::pi * x;
    return Lobes * std::sin(px) * std::sin(px / Lobes) / (px * px);
}

// For each result pixel along one axis: the first source pixel it reads and its fixed-point weights.
struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<qint32> weights; // `stride` per result pixel
    int stride = 0;
};

// Halving 100 pixels to 50 gives support 6, step 0.5 and stride 13. Result pixel 10 is centred on
// 21 in the source and reads pixels 15 to 27; result pixel 0 is centred on 1 and, cut off at the
// edge, reads 0 to 7.
Taps taps(int from, int to)
{
    const double scale = double(to) / from;
    // Shrinking widens the filter so that it averages every source pixel the result pixel covers.
    const double support = scale < 1 ? Lobes / scale : Lobes;
    const double step = scale < 1 ? scale : 1.0;
    Taps t;
    t.stride = int(std::ceil(support)) * 2 + 1;
    t.first.resize(to);
    t.count.resize(to);
    t.weights.assign(size_t(to) * t.stride, 0);
    std::vector<double> w(t.stride);
    for (int i = 0; i < to; ++i) {
        const double centre = (i + 0.5) / scale;
        const int lo = std::max(0, int(std::floor(centre - support + 0.5)));
        const int hi = std::min(from, int(std::ceil(centre + support + 0.5)));
        const int n = std::min(hi - lo, t.stride);
        double sum = 0;
        for (int k = 0; k < n; ++k) {
            w[k] = lanczos((lo + k + 0.5 - centre) * step);
            sum += w[k];
        }
        // Normalising keeps flat areas flat, also at the picture's edges where taps fall outside.
        qint32 *out = &t.weights[size_t(i) * t.stride];
        for (int k = 0; k < n; ++k)
            out[k] = qint32(std::lround(w[k] / sum * (1 << WeightBits)));
        t.first[i] = lo;
        t.count[i] = n;
    }
    return t;
}

inline quint32 clampPixel(qint32 a, qint32 r, qint32 g, qint32 b, bool premultiplied)
{
    constexpr qint32 Round = 1 << (WeightBits - 1);
    // Adding Round makes the shift round to nearest. The clamp comes while the value is still
    // signed: a negative sum made unsigned first would become huge.
    auto channel = [](qint32 v) { return quint32(std::clamp((v + Round) >> WeightBits, 0, 255)); };
    const quint32 alpha = premultiplied ? channel(a) : 255u;
    // Premultiplied colour never exceeds its alpha; ringing could push it past.
    const auto capped = [&](qint32 v) { return std::min(channel(v), alpha); };
    return (alpha << 24) | (capped(r) << 16) | (capped(g) << 8) | capped(b);
}

// Runs body(begin, end) over [0, rows) split among the cores; small jobs stay on this thread.
template <typename Body> void shareRows(int rows, qint64 work, Body body)
{
    const int cores = std::max(1, QThread::idealThreadCount());
    // One part per 262144 units of work, with no more parts than cores or rows, so no band is
    // empty. There must be at least one row, or the clamp's bounds would cross.
    const int parts = int(std::clamp<qint64>(work / (1 << 18), 1, std::min(cores, rows)));
    if (parts <= 1) {
        body(0, rows);
        return;
    }
    std::vector<std::thread> workers;
    workers.reserve(parts - 1);
    // A band starts where the one before it ends: 10 rows in 4 parts split at 2, 5 and 7.
    for (int p = 1; p < parts; ++p)
        workers.emplace_back(body, int(qint64(rows) * p / parts), int(qint64(rows) * (p + 1) / parts));
    body(0, rows / parts);
    for (std::thread &worker : workers)
        worker.join();
}

} // namespace

QImage lanczosScaled(const QImage &picture, QSize size)
{
    if (picture.isNull() || size.isEmpty())
        return QImage();
    // Premultiplied colour counts in proportion to its opacity, so the colour of see-through
    // pixels does not bleed into their neighbours.
    const bool premultiplied = picture.hasAlphaChannel();
    const QImage::Format format = premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    const QImage source = picture.convertToFormat(format);
    if (source.isNull())
        return QImage();
    if (source.size() == size)
        return source;

    const int sw = source.width(), sh = source.height();
    const int dw = size.width(), dh = size.height();
    const Taps across = taps(sw, dw);
    const Taps down = taps(sh, dh);

    // Across first: the middle picture then has the result's width and the source's height.
    QImage middle(dw, sh, format);
    QImage result(dw, dh, format);
    if (middle.isNull() || result.isNull())
        return QImage();

    shareRows(sh, qint64(sh) * dw * across.stride, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const quint32 *in = reinterpret_cast<const quint32 *>(source.constScanLine(y));
            quint32 *out = reinterpret_cast<quint32 *>(middle.scanLine(y));
            for (int x = 0; x < dw; ++x) {
                const quint32 *p = in + across.first[x];
                const qint32 *w = &across.weights[size_t(x) * across.stride];
                qint32 a = 0, r = 0, g = 0, b = 0;
                for (int k = 0, n = across.count[x]; k < n; ++k) {
                    const quint32 v = p[k];
                    a += qint32(v >> 24) * w[k];
                    r += qint32((v >> 16) & 0xff) * w[k];
                    g += qint32((v >> 8) & 0xff) * w[k];
                    b += qint32(v & 0xff) * w[k];
                }
                out[x] = clampPixel(a, r, g, b, premultiplied);
            }
        }
    });

    const qsizetype rowWords = middle.bytesPerLine() / 4;
    shareRows(dh, qint64(dh) * dw * down.stride, [&](int begin, int end) {
        // Whole rows are added in turn, with four sums per result pixel, so memory is read in
        // order and not column by column. Bands run at once, so each has its own sums.
        std::vector<qint32> acc(size_t(dw) * 4);
        for (int y = begin; y < end; ++y) {
            std::fill(acc.begin(), acc.end(), 0);
            const qint32 *w = &down.weights[size_t(y) * down.stride];
            const quint32 *base = reinterpret_cast<const quint32 *>(middle.constBits()) + down.first[y] * rowWords;
            for (int k = 0, n = down.count[y]; k < n; ++k) {
                const quint32 *row = base + k * rowWords;
                const qint32 weight = w[k];
                for (int x = 0; x < dw; ++x) {
                    const quint32 v = row[x];
                    acc[4 * x] += qint32(v >> 24) * weight;
                    acc[4 * x + 1] += qint32((v >> 16) & 0xff) * weight;
                    acc[4 * x + 2] += qint32((v >> 8) & 0xff) * weight;
                    acc[4 * x + 3] += qint32(v & 0xff) * weight;
                }
            }
            quint32 *out = reinterpret_cast<quint32 *>(result.scanLine(y));
            for (int x = 0; x < dw; ++x)
                out[x] = clampPixel(acc[4 * x], acc[4 * x + 1], acc[4 * x + 2], acc[4 * x + 3], premultiplied);
        }
    });
    return result;
}
