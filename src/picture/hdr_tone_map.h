#pragma once

#include "picture/colour_description.h"

#include <QImage>
#include <QtGlobal>

#include <vector>

// HDR pictures (PQ or HLG transfer, mostly BT.2020 primaries) made into SDR sRGB.
//
// The operator is the EETF of ITU-R BT.2390 applied to maxRGB: the largest of a pixel's red, green
// and blue, in display light, is mapped from the picture's range (0 to its peak: the mastering or
// content light level its file gives, else its brightest pixel, and at least 1000 cd/m²) onto an SDR
// screen whose white is the reference white of BT.2408, 203 cd/m²; the pixel's three channels keep
// their ratios, so hues stay and nothing clips: light above what the screen can show is compressed
// into the top of its range, and darker light is left as it is. HLG is first turned into display
// light with its OOTF for a 1000 cd/m² screen (system gamma 1.2). Then the primaries become sRGB's
// (colours outside sRGB's gamut lose saturation at its edge) and sRGB's curve encodes the result.
class HdrToneMap {
public:
    // With no peak (0), mapped() takes the picture's brightest pixel.
    HdrToneMap(const ColourDescription &description, double masteringPeak = 0);

    // The display light, in cd/m², of the brightest red, green or blue value `largest`, `bits` deep.
    static double lightOf(TransferCurve curve, quint16 largest, int bits);

    // One row of `width` pixels, `channels` values each (red, green, blue and, with four, alpha),
    // `bits` deep, into straight (not premultiplied) 0xAARRGGBB pixels.
    void mapRow(const quint16 *in, int channels, int bits, int width, QRgb *out) const;

    // A whole picture of 8 or 16 bits a channel, as RGB32 or, with transparency, ARGB32; raises
    // PictureError when the memory for it cannot be had.
    QImage mapped(const QImage &picture) const;

    // The display light, in cd/m², that BT.2390's EETF makes of `nits`; exposed for the tests.
    double eetf(double nits) const;

private:
    double linearOf(double signal) const;
    void mapRows(const QImage &deep, QImage &result, int y0, int y1) const;

    ColourDescription m_description;
    TransferCurve m_curve;
    bool m_peakGiven;
    double m_peak;
    float m_toSrgb[9];
    // The light of each 16-bit signal: cd/m² for PQ, scene light in [0, 1] for HLG.
    std::vector<float> m_linear;
    // The sRGB code of each display light in [0, 1], finely spaced near black.
    std::vector<quint8> m_encode;
    // The EETF's gain (out / in) over maxRGB on a square-root scale of 0 to the peak.
    std::vector<float> m_gain;
};
