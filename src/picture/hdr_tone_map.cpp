/*
 * Tone-maps PQ and HLG pictures into 8-bit sRGB. The constructor works out the slow curves once,
 * as tables from signal to light, from light to gain and from light to sRGB code, and mapRow()
 * then only looks them up, apart from HLG's luminance step. mapped() brings a picture to 16 bits,
 * starts again with a brighter peak if a PQ picture needs one, and shares the rows out through
 * onCores(). The mapping methods are const and leave the tables alone, so bands of rows can use
 * one map together.
 */
#include "picture/hdr_tone_map.h"

#include "picture/decoded_picture.h"
#include "picture/picture_error.h"
#include "picture/row_threads.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double ReferenceWhite = 203; // cd/m², BT.2408's HDR reference white, shown as sRGB's white
constexpr double DefaultPeak = 1000;   // cd/m², what most HDR pictures are mastered for
// This table and the next are indexed by the square root of light, which gives the darks more
// entries: a quarter of the peak already sits at index 2048 of 4096.
constexpr int GainSteps = 4096;
constexpr int EncodeSteps = 8192;

// SMPTE ST 2084 (PQ), between a signal in [0, 1] and light in cd/m².
constexpr double M1 = 2610.0 / 16384, M2 = 2523.0 / 4096 * 128;
constexpr double C1 = 3424.0 / 4096, C2 = 2413.0 / 4096 * 32, C3 = 2392.0 / 4096 * 32;

// A signal of 1 gives 10000 cd/m². Near 0 the difference p - C1 turns negative, and is held at 0
// because a fractional power of it would be NaN.
double pqToNits(double signal)
{
    const double p = std::pow(std::clamp(signal, 0.0, 1.0), 1 / M2);
    return 10000 * std::pow(std::max(p - C1, 0.0) / (C2 - C3 * p), 1 / M1);
}

double nitsToPq(double nits)
{
    const double y = std::pow(std::clamp(nits / 10000, 0.0, 1.0), M1);
    return std::pow((C1 + C2 * y) / (1 + C3 * y), M2);
}

// ARIB STD-B67 (HLG): the signal back to scene light in [0, 1].
double hlgToScene(double signal)
{
    constexpr double A = 0.17883277, B = 1 - 4 * A, C = 0.55991073; // C = 0.5 - A ln(4A)
    signal = std::clamp(signal, 0.0, 1.0);
    // The two parts meet at 0.5: the square gives 0.25 / 3 = 1/12, and the exponential gives (4A +
    // B) / 12, the same.
    if (signal <= 0.5)
        return signal * signal / 3;
    return (std::exp((signal - C) / A) + B) / 12;
}

double srgbEncoded(double light)
{
    light = std::clamp(light, 0.0, 1.0);
    return light <= 0.0031308 ? 12.92 * light : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
}

using Matrix = std::array<double, 9>;

// Matrices are stored row by row, and the product applies `b` first, then `a`.
Matrix multiplied(const Matrix &a, const Matrix &b)
{
    Matrix m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
    return m;
}

Matrix inverted(const Matrix &m)
{
    const double det =
        m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
    // Primaries that lie on one line have no inverse; the identity is used then, so that nothing
    // is divided by a determinant of zero.
    if (std::abs(det) < 1e-12)
        return {1, 0, 0, 0, 1, 0, 0, 0, 1};
    return {(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det, (m[1] * m[5] - m[2] * m[4]) / det,
            (m[5] * m[6] - m[3] * m[8]) / det, (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
            (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det, (m[0] * m[4] - m[1] * m[3]) / det};
}

// From linear RGB in these primaries to CIE XYZ, white at Y = 1.
Matrix rgbToXyz(const Chromaticities &p)
{
    const auto column = [](double x, double y) { return std::array<double, 3>{x / y, 1, (1 - x - y) / y}; };
    const auto r = column(p.redX, p.redY), g = column(p.greenX, p.greenY), b = column(p.blueX, p.blueY);
    const auto w = column(p.whiteX, p.whiteY);
    const Matrix m{r[0], g[0], b[0], r[1], g[1], b[1], r[2], g[2], b[2]};
    const Matrix inv = inverted(m);
    // The primaries' xy values fix only their directions. These three factors scale them so that
    // equal full red, green and blue add up to the white point.
    const double sr = inv[0] * w[0] + inv[1] * w[1] + inv[2] * w[2];
    const double sg = inv[3] * w[0] + inv[4] * w[1] + inv[5] * w[2];
    const double sb = inv[6] * w[0] + inv[7] * w[1] + inv[8] * w[2];
    return {m[0] * sr, m[1] * sg, m[2] * sb, m[3] * sr, m[4] * sg, m[5] * sb, m[6] * sr, m[7] * sg, m[8] * sb};
}

} // namespace

// The peak is at least 1000 cd/m²: a given 600 becomes 1000, a given 4000 stays. Either counts as
// given, so mapped() does not search the picture for its brightest value. The curve and peak must
// be set before the tables are filled, since linearOf() and eetf() read them.
HdrToneMap::HdrToneMap(const ColourDescription &description, double masteringPeak)
    : m_description(description)
    , m_curve(description.curve)
    , m_peakGiven(masteringPeak > 0)
    , m_peak(std::max(masteringPeak, DefaultPeak))
{
    const Matrix toSrgb = multiplied(inverted(rgbToXyz(SrgbChromaticities)), rgbToXyz(description.primaries));
    std::copy(toSrgb.begin(), toSrgb.end(), m_toSrgb);
    m_encode.resize(EncodeSteps + 1);
    for (int i = 0; i <= EncodeSteps; ++i) {
        // Squares the index to undo the square root mapRow() takes: entry 4096 stands for light
        // 0.25, which encodes to 137.
        const double light = double(i) * i / (double(EncodeSteps) * EncodeSteps);
        m_encode[size_t(i)] = quint8(std::lround(255 * srgbEncoded(light)));
    }
    m_linear.resize(65536);
    for (int i = 0; i < 65536; ++i)
        m_linear[size_t(i)] = float(linearOf(i / 65535.0));
    m_gain.resize(GainSteps + 1);
    for (int i = 0; i <= GainSteps; ++i) {
        const double nits = m_peak * double(i) * i / (double(GainSteps) * GainSteps);
        // Holds the ratio of shown to stored light rather than the shown light, so that one factor
        // can scale all three channels. Entry 0 would be 0 / 0.
        m_gain[size_t(i)] = i == 0 ? 1.0f : float(eetf(nits) / nits);
    }
}

double HdrToneMap::lightOf(TransferCurve curve, quint16 largest, int bits)
{
    // HLG's largest signal is its screen's peak, 1000 cd/m², whatever the scene.
    if (curve == TransferCurve::Hlg)
        return DefaultPeak;
    return pqToNits(std::min(1.0, largest / double((1 << bits) - 1)));
}

// Squeezes light up to m_peak into the range up to ReferenceWhite. It works on PQ signals divided
// by the peak's: for a peak of 1000, maxLum is about 0.77 and the knee `ks` about 0.66, so light
// below roughly 90 cd/m² passes unchanged.
double HdrToneMap::eetf(double nits) const
{
    if (m_peak <= ReferenceWhite)
        return std::min(nits, ReferenceWhite);
    const double top = nitsToPq(m_peak);
    const double e1 = std::min(nitsToPq(nits) / top, 1.0);
    const double maxLum = nitsToPq(ReferenceWhite) / top;
    const double ks = 1.5 * maxLum - 0.5;
    double e2 = e1;
    if (e1 > ks) {
        // The knee: a Hermite spline from the straight part to the screen's top, reached at the peak.
        const double t = (e1 - ks) / (1 - ks), t2 = t * t, t3 = t2 * t;
        // At t = 0 this gives `ks` with a slope of 1, joining the straight part without a kink; at
        // t = 1 it gives maxLum with a slope of 0.
        e2 = (2 * t3 - 3 * t2 + 1) * ks + (t3 - 2 * t2 + t) * (1 - ks) + (-2 * t3 + 3 * t2) * maxLum;
    }
    return pqToNits(e2 * top);
}

// The units differ: HLG gives scene light in [0, 1], which mapRow() still has to turn into cd/m²;
// PQ gives cd/m² at once.
double HdrToneMap::linearOf(double signal) const
{
    return m_curve == TransferCurve::Hlg ? hlgToScene(signal) : pqToNits(signal);
}

// `result` must have no other holder while bands of rows are written, because scanLine() copies a
// shared image first.
void HdrToneMap::mapRows(const QImage &deep, QImage &result, int y0, int y1) const
{
    for (int y = y0; y < y1; ++y)
        mapRow(reinterpret_cast<const quint16 *>(deep.constScanLine(y)), 4, 16, deep.width(),
               reinterpret_cast<QRgb *>(result.scanLine(y)));
}

void HdrToneMap::mapRow(const quint16 *in, int channels, int bits, int width, QRgb *out) const
{
    const int top = (1 << bits) - 1;
    // Stretches any depth over the 65536 entries of m_linear: at 10 bits, 1023 lands on 65535.
    // Larger values are held at `top`, which keeps the index inside the table.
    const float toIndex = 65535.0f / float(top);
    const float peak = float(m_peak);
    for (int x = 0; x < width; ++x, in += channels) {
        float light[3];
        for (int c = 0; c < 3; ++c)
            light[c] = m_linear[size_t(std::lround(std::min<int>(in[c], top) * toIndex))];
        if (m_curve == TransferCurve::Hlg) {
            // The OOTF for a 1000 cd/m² screen: scene light to display light by the scene's luminance.
            const float ys = 0.2627f * light[0] + 0.6780f * light[1] + 0.0593f * light[2];
            // A grey at signal 0.5 has scene light 1/12, so the scale is about 608 and the light
            // shown about 51 cd/m².
            const float scale = ys > 0 ? 1000.0f * std::pow(ys, 0.2f) : 0.0f;
            for (float &v : light)
                v *= scale;
        }
        // The brightest channel sets one gain for all three, which keeps their proportions and so
        // the hue.
        const float maxRgb = std::max({light[0], light[1], light[2]});
        float gain = 1;
        if (maxRgb > 0) {
            const float at = std::sqrt(std::min(maxRgb / peak, 1.0f)) * GainSteps;
            // Stops one short of the last entry, since the interpolation also reads i + 1.
            const int i = std::min(int(at), GainSteps - 1);
            const float g = m_gain[size_t(i)] + (m_gain[size_t(i) + 1] - m_gain[size_t(i)]) * (at - float(i));
            // Beyond the picture's peak the light is held at the screen's top.
            gain = maxRgb > peak ? g * peak / maxRgb : g;
        }
        const float scale = gain / float(ReferenceWhite);
        int code[3];
        for (int c = 0; c < 3; ++c) {
            const float v =
                (m_toSrgb[c * 3] * light[0] + m_toSrgb[c * 3 + 1] * light[1] + m_toSrgb[c * 3 + 2] * light[2]) * scale;
            // Colours outside sRGB come out of the matrix below 0 or above 1; they are clamped
            // before the root, which has no value for negatives.
            code[c] = m_encode[size_t(std::lround(std::sqrt(std::clamp(v, 0.0f, 1.0f)) * EncodeSteps))];
        }
        const int alpha = channels == 4 ? int(std::lround(std::min<int>(in[3], top) * 255.0 / top)) : 255;
        out[x] = qRgba(code[0], code[1], code[2], alpha);
    }
}

QImage HdrToneMap::mapped(const QImage &picture) const
{
    const bool alpha = picture.hasAlphaChannel();
    // Straight 16-bit values, whatever the picture held.
    const QImage deep = picture.convertToFormat(alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
    if (deep.isNull())
        throw PictureError("no memory to tone-map the picture");
    if (!m_peakGiven && m_curve == TransferCurve::Pq) {
        quint16 largest = 0;
        for (int y = 0; y < deep.height(); ++y) {
            // Red, green and blue of each pixel; alpha (every fourth value) says nothing of light.
            const auto *row = reinterpret_cast<const quint16 *>(deep.constScanLine(y));
            for (int x = 0; x < deep.width(); ++x)
                largest = std::max({largest, row[4 * x], row[4 * x + 1], row[4 * x + 2]});
        }
        const double brightest = lightOf(m_curve, largest, 16);
        // The new map is given its peak, so it does not search again and the recursion ends after
        // one step. A full signal of 65535, for example, makes a map for 10000 cd/m².
        if (brightest > m_peak)
            return HdrToneMap(m_description, brightest).mapped(deep);
    }
    QImage result = decodedPicture(picture.size(), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    onCores(deep.height(), qint64(deep.width()) * deep.height() * 8,
            [&](int y0, int y1) { mapRows(deep, result, y0, y1); });
    return result;
}
