#pragma once

#include <QByteArray>

#include <optional>

class QColorSpace;
class QIODevice;
enum class PictureKind;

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
ColourDescription colourFromProfile(const QByteArray &icc);

// The description Qt's readers attach to a picture.
ColourDescription colourFromColourSpace(const QColorSpace &space);

// The colour description that a file's own metadata gives, read without decoding the picture: the
// ICC profile of a JPEG (APP2 segments), PNG (cICP, iCCP, sRGB, gAMA and cHRM), WebP, TIFF, BMP
// (version 5 header), GIF (an ICCRGBG1 application extension) or HEIF (its nclx or ICC colour
// property). A gamma of 1/2.2 with sRGB's chromaticities, or none, counts as sRGB, as libpng counts
// it. None for the other kinds, whose decoders give the picture's colour space. The device is left
// where it was.
std::optional<ColourDescription> colourOfFile(PictureKind kind, QIODevice &device);

// The same for a whole JPEG file in memory.
ColourDescription jpegColour(const QByteArray &bytes);
