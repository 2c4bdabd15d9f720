#include "picture/lanczos.h"

#include "picture/lanczos_passes.h"

#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <numbers>
#include <system_error>
#include <thread>
#include <vector>

// On x86-64 the filter loops are also built for the AVX2 and FMA of most processors since 2013,
// chosen when the program starts; that about halves their time. GCC and clang (from 14) both build
// the two versions and the choice between them.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define WIDE_VECTORS __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define WIDE_VECTORS
#endif

namespace lanczos {

namespace {

constexpr int Lobes = 3;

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

inline quint32 pack(Channels sum, bool premultiplied)
{
    // Clamped and rounded in one register: the value is never negative, so adding a half and
    // truncating rounds to the nearest.
    using Whole = qint32 __attribute__((vector_size(16)));
    const Channels zero{0, 0, 0, 0}, top{255, 255, 255, 255}, half{0.5f, 0.5f, 0.5f, 0.5f};
    Channels clamped = sum < zero ? zero : sum;
    clamped = clamped > top ? top : clamped;
    const Whole v = __builtin_convertvector(clamped + half, Whole);
    const quint32 alpha = premultiplied ? quint32(v[3]) : 255u;
    // Premultiplied colour never exceeds its alpha; ringing could push it past.
    const auto capped = [&](qint32 c) { return std::min(quint32(c), alpha); };
    return (alpha << 24) | (capped(v[2]) << 16) | (capped(v[1]) << 8) | capped(v[0]);
}

} // namespace

Taps taps(int from, int to, int group)
{
    const double scale = double(to) / from;
    // Shrinking widens the filter so that it averages every source pixel the result pixel covers.
    const double support = scale < 1 ? Lobes / scale : Lobes;
    const double step = scale < 1 ? scale : 1.0;
    const int samples = (from + group - 1) / group;
    Taps t;
    t.stride = int(std::ceil(support / group)) * 2 + 3;
    t.first.resize(to);
    t.count.resize(to);
    t.weights.assign(size_t(to) * t.stride, 0.0f);
    std::vector<double> w(t.stride);
    for (int i = 0; i < to; ++i) {
        const double centre = (i + 0.5) / scale;
        const int lo = std::max(0, int(std::floor((centre - support) / group + 0.5)));
        const int hi = std::min(samples, int(std::ceil((centre + support) / group + 0.5)));
        const int n = std::min(hi - lo, t.stride);
        double sum = 0;
        for (int k = 0; k < n; ++k) {
            const int begin = (lo + k) * group;
            const int pixels = std::min(group, from - begin);
            w[k] = lanczos((begin + pixels * 0.5 - centre) * step) * pixels;
            sum += w[k];
        }
        // Normalising keeps flat areas flat, also at the picture's edges where taps fall outside.
        float *out = &t.weights[size_t(i) * t.stride];
        for (int k = 0; k < n; ++k)
            out[k] = float(w[k] / sum);
        t.first[i] = lo;
        t.count[i] = n;
    }
    return t;
}

namespace {

// The loops themselves, apart from the declarations the header makes: clang builds the versions
// only for a function that no earlier declaration names without them.
WIDE_VECTORS void acrossLoops(const Taps &across, const Channels *const *rows, quint32 *const *out, int count,
                              bool premultiplied)
{
    const int width = int(across.first.size());
    int r = 0;
    // Four rows at a time: each weight is loaded once for all four, and the four sums do not wait on
    // each other.
    for (; r + 4 <= count; r += 4) {
        const Channels *row0 = rows[r], *row1 = rows[r + 1], *row2 = rows[r + 2], *row3 = rows[r + 3];
        for (int x = 0; x < width; ++x) {
            const int first = across.first[x];
            const int n = across.count[x];
            const float *w = &across.weights[size_t(x) * across.stride];
            Channels sum0{0, 0, 0, 0}, sum1{0, 0, 0, 0}, sum2{0, 0, 0, 0}, sum3{0, 0, 0, 0};
            for (int k = 0; k < n; ++k) {
                const float weight = w[k];
                sum0 += row0[first + k] * weight;
                sum1 += row1[first + k] * weight;
                sum2 += row2[first + k] * weight;
                sum3 += row3[first + k] * weight;
            }
            out[r][x] = pack(sum0, premultiplied);
            out[r + 1][x] = pack(sum1, premultiplied);
            out[r + 2][x] = pack(sum2, premultiplied);
            out[r + 3][x] = pack(sum3, premultiplied);
        }
    }
    for (; r < count; ++r) {
        const Channels *row = rows[r];
        for (int x = 0; x < width; ++x) {
            const Channels *p = row + across.first[x];
            const float *w = &across.weights[size_t(x) * across.stride];
            Channels even{0, 0, 0, 0}, odd{0, 0, 0, 0};
            const int n = across.count[x];
            int k = 0;
            for (; k + 1 < n; k += 2) {
                even += p[k] * w[k];
                odd += p[k + 1] * w[k + 1];
            }
            if (k < n)
                even += p[k] * w[k];
            out[r][x] = pack(even + odd, premultiplied);
        }
    }
}

WIDE_VECTORS void downLoops(const Taps &down, const quint32 *band, int bandTop, int width, int y0, int y1,
                            quint32 *const *rows, bool premultiplied)
{
    // Every pixel of a result row takes the same weights from the same rows, so the row is made as
    // one long weighted sum of byte rows: a loop the compiler turns into wide vector code.
    const size_t bytes = size_t(width) * 4;
    std::vector<float> sum(bytes);
    for (int y = y0; y < y1; ++y) {
        const float *w = &down.weights[size_t(y) * down.stride];
        const int n = down.count[y];
        const quint8 *first = reinterpret_cast<const quint8 *>(band + size_t(down.first[y] - bandTop) * width);
        {
            const float weight = w[0];
            for (size_t j = 0; j < bytes; ++j)
                sum[j] = weight * first[j];
        }
        for (int k = 1; k < n; ++k) {
            const float weight = w[k];
            const quint8 *in = first + size_t(k) * bytes;
            for (size_t j = 0; j < bytes; ++j)
                sum[j] += weight * in[j];
        }
        quint32 *out = rows[y];
        for (int x = 0; x < width; ++x) {
            Channels pixel;
            std::memcpy(&pixel, &sum[size_t(x) * 4], sizeof pixel);
            out[x] = pack(pixel, premultiplied);
        }
    }
}

} // namespace

void filterAcross(const Taps &across, const Channels *const *rows, quint32 *const *out, int count, bool premultiplied)
{
    acrossLoops(across, rows, out, count, premultiplied);
}

void filterDown(const Taps &down, const quint32 *band, int bandTop, int width, int y0, int y1, quint32 *const *rows,
                bool premultiplied)
{
    downLoops(down, band, bandTop, width, y0, y1, rows, premultiplied);
}

int threadsFor(qint64 work, int parts)
{
    const int cores = std::max(1, QThread::idealThreadCount());
    return int(std::clamp<qint64>(work / (1 << 18), 1, std::min(cores, std::max(1, parts))));
}

} // namespace lanczos

namespace {

using namespace lanczos;

// Result rows made in one go: few enough that the band of across-filtered rows stays in the cache,
// enough that the rows each band shares with its neighbours cost little.
constexpr int RowsPerBand = 32;

// The most source samples per result pixel along an axis that the filter reads one by one.
constexpr int MaxShrink = 8;

// Runs body(begin, end) over [0, rows) split among the cores; small jobs stay on this thread.
template <typename Body> void shareRows(int rows, qint64 work, Body body)
{
    const int parts = threadsFor(work, rows);
    if (parts <= 1) {
        body(0, rows);
        return;
    }
    const auto from = [&](int part) { return int(qint64(rows) * part / parts); };
    // A part that fails (no memory for its buffers) must not end the program from its thread: the
    // first failure is raised here once every part has stopped.
    std::mutex failing;
    std::exception_ptr failure;
    const auto guarded = [&](int begin, int end) {
        try {
            body(begin, end);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failing);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(parts - 1);
    int started = 1;
    try {
        for (; started < parts; ++started)
            workers.emplace_back(guarded, from(started), from(started + 1));
    } catch (const std::system_error &) {
        // No more threads to be had: this thread makes the parts left over as well.
    }
    guarded(0, from(1));
    for (int part = started; part < parts; ++part)
        guarded(from(part), from(part + 1));
    for (std::thread &worker : workers)
        worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

QImage lanczosScaled(const QImage &picture, QSize size)
{
    if (picture.isNull() || size.isEmpty())
        return QImage();
    const QImage::Format format =
        picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (picture.size() == size)
        return picture.convertToFormat(format);
    QImage result(size, format);
    if (result.isNull())
        return QImage();
    try {
        lanczosScaledInto(picture, result, QRect(QPoint(0, 0), size));
    } catch (const std::bad_alloc &) {
        return QImage();
    }
    return result;
}

void lanczosScaledInto(const QImage &picture, QImage &target, QRect area)
{
    if (picture.isNull() || area.isEmpty() || !target.rect().contains(area))
        return;
    const bool premultiplied = picture.hasAlphaChannel();
    const QImage::Format format = premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    const int sw = picture.width(), sh = picture.height();
    const int dw = area.width(), dh = area.height();
    // A picture that shrinks by more than MaxShrink along an axis (a strip thousands of times wider
    // than high, say) is read as averages of whole groups of pixels, so that the filter's taps, its
    // rows and its work follow the result's size, not the picture's.
    const int groupAcross = std::max(1, sw / (MaxShrink * dw));
    const int groupDown = std::max(1, sh / (MaxShrink * dh));
    const int samples = (sw + groupAcross - 1) / groupAcross;
    const Taps across = taps(sw, dw, groupAcross);
    const Taps down = taps(sh, dh, groupDown);
    // Other formats are converted a row at a time, so that no converted copy of a large picture is made.
    const bool direct = picture.format() == format;
    const auto sourceRow = [&](int sy, QImage &line) {
        if (direct)
            return reinterpret_cast<const quint32 *>(picture.constScanLine(sy));
        line = picture.copy(0, sy, sw, 1).convertToFormat(format);
        if (line.isNull())
            throw std::bad_alloc();
        return reinterpret_cast<const quint32 *>(line.constScanLine(0));
    };
    // Sample row `r`: source row r, or the average of its group of rows and columns.
    const auto sampleRow = [&](int r, Channels *row, QImage &line) {
        if (groupAcross == 1 && groupDown == 1) {
            const quint32 *pixels = sourceRow(r, line);
            for (int x = 0; x < sw; ++x)
                row[x] = unpack(pixels[x]);
            return;
        }
        const Channels zero{0, 0, 0, 0};
        std::fill(row, row + samples, zero);
        const int top = r * groupDown;
        const int rows = std::min(groupDown, sh - top);
        for (int sy = top; sy < top + rows; ++sy) {
            const quint32 *pixels = sourceRow(sy, line);
            for (int x = 0; x < sw; ++x)
                row[x / groupAcross] += unpack(pixels[x]);
        }
        for (int i = 0; i < samples; ++i) {
            const int columns = std::min(groupAcross, sw - i * groupAcross);
            row[i] *= 1.0f / float(rows * columns);
        }
    };

    // Each thread makes its share of result rows a band at a time: first the source rows the band
    // needs, filtered across into a small buffer of bytes, then down from there. The buffer stays in
    // the cache and no picture of the result's width and the source's height is ever made.
    std::vector<quint32 *> rows(static_cast<size_t>(dh));
    uchar *bits = target.bits();
    for (int y = 0; y < dh; ++y)
        rows[y] = reinterpret_cast<quint32 *>(bits + (area.y() + y) * target.bytesPerLine()) + area.x();
    shareRows(dh, qint64(dh) * dw * (down.stride + across.stride), [&](int begin, int end) {
        std::vector<Channels> converted(size_t(samples) * RowsAtOnce);
        std::vector<quint32> band;
        QImage line;
        for (int y0 = begin; y0 < end; y0 += RowsPerBand) {
            const int y1 = std::min(end, y0 + RowsPerBand);
            int lo = 0, hi = 0;
            sourceRows(down, y0, y1, &lo, &hi);
            band.resize(size_t(hi - lo) * dw);
            for (int sy = lo; sy < hi; sy += RowsAtOnce) {
                const int count = std::min(RowsAtOnce, hi - sy);
                const Channels *in[RowsAtOnce];
                quint32 *out[RowsAtOnce];
                for (int i = 0; i < count; ++i) {
                    // Each source row is turned into floating point once, not once for every tap that reads it.
                    Channels *row = converted.data() + size_t(i) * samples;
                    sampleRow(sy + i, row, line);
                    in[i] = row;
                    out[i] = band.data() + size_t(sy + i - lo) * dw;
                }
                filterAcross(across, in, out, count, premultiplied);
            }
            filterDown(down, band.data(), lo, dw, y0, y1, rows.data(), premultiplied);
        }
    });
}
