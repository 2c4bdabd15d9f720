#pragma once

#include <QByteArray>

class QColorSpace;
class QIODevice;

// Where a picture's three primaries and its white lie, in CIE xy.
struct Chromaticities {
    double whiteX, whiteY, redX, redY, greenX, greenY, blueX, blueY;
};

inline constexpr Chromaticities SrgbChromaticities{0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
inline constexpr Chromaticities Bt2020Chromaticities{0.3127, 0.3290, 0.708, 0.292, 0.170, 0.797, 0.131, 0.046};

// How stored values become light. The video curves close to sRGB's (BT.709, BT.601, BT.2020) are
// shown as sRGB, as browsers show them; PQ and HLG are those of HDR pictures.
enum class TransferCurve { Srgb, Gamma, Linear, Pq, Hlg };

// What a picture's stored values mean, as its file says it. The empty description (the file says
// nothing, or says sRGB) means sRGB, which needs no work at all.
struct ColourDescription {
    // An ICC profile as stored; when present it says everything.
    QByteArray icc;
    // Otherwise, when `parametric`, primaries and a transfer curve.
    bool parametric = false;
    Chromaticities primaries = SrgbChromaticities;
    TransferCurve curve = TransferCurve::Srgb;
    double gamma = 1; // the exponent from stored value to light, for TransferCurve::Gamma
    // The inks of a CMYK JPEG as Adobe's programs store them: inverted, 255 for no ink.
    bool invertedInks = false;
    // Why the file's description cannot be read, when it cannot; the picture is then shown as stored.
    const char *damage = nullptr;

    bool isSrgb() const;
    bool isHdr() const { return parametric && (curve == TransferCurve::Pq || curve == TransferCurve::Hlg); }
};

// Whether a stored gamma (the exponent from light to stored value, 0.45455 for 1/2.2) is sRGB's as
// libpng counts it: within 5 % of 1/2.2.
bool isSrgbGamma(double encodingGamma);

// The description that H.273 code points give (HEIF's nclx, PNG's cICP): the empty one for sRGB,
// for what says nothing, and for code points not known here.
ColourDescription colourFromCodePoints(int primaries, int transfer);

// The description an ICC profile gives.
ColourDescription colourFromProfile(QByteArray icc);

// Primaries and a transfer curve.
ColourDescription parametricColour(const Chromaticities &primaries, TransferCurve curve, double gamma = 1);

// Whether two sets of chromaticities agree within `within` in each coordinate.
bool sameChromaticities(const Chromaticities &a, const Chromaticities &b, double within);

// The description Qt's readers attach to a picture.
ColourDescription colourFromColourSpace(const QColorSpace &space);

// What the readers of the files' own metadata share: no profile is larger than this, and a file that
// claims more is damaged or hostile.
inline constexpr qint64 MaxProfileBytes = qint64(8) << 20;

// Reads `length` bytes at `at` from the device, or fewer at its end.
QByteArray bytesAt(QIODevice &device, qint64 at, qint64 length);
