/*
 * Builds the ColourDescription that tells what a picture's stored numbers mean, from a raw ICC
 * profile, from primaries and a curve, or from code points. Code points and colour spaces that
 * amount to sRGB give the empty description, which isSrgb() accepts, so no colour work follows.
 * Profiles are carried as bytes and not parsed here, so a broken one shows up only when it is
 * opened.
 */
#include "picture/colour_description.h"

#include <QColorSpace>
#include <QIODevice>

#include <cmath>

namespace {

bool near(double a, double b, double within) { return std::abs(a - b) <= within; }

} // namespace

bool sameChromaticities(const Chromaticities &a, const Chromaticities &b, double within)
{
    return near(a.whiteX, b.whiteX, within) && near(a.whiteY, b.whiteY, within) && near(a.redX, b.redX, within)
           && near(a.redY, b.redY, within) && near(a.greenX, b.greenX, within) && near(a.greenY, b.greenY, within)
           && near(a.blueX, b.blueX, within) && near(a.blueY, b.blueY, within);
}

ColourDescription parametricColour(const Chromaticities &primaries, TransferCurve curve, double gamma)
{
    ColourDescription description;
    description.parametric = true;
    description.primaries = primaries;
    description.curve = curve;
    description.gamma = gamma;
    return description;
}

ColourDescription colourFromProfile(QByteArray icc)
{
    ColourDescription description;
    description.icc = std::move(icc);
    return description;
}

QByteArray bytesAt(QIODevice &device, qint64 at, qint64 length)
{
    // The device is left where the read ends, so a caller that goes on reading must seek again.
    if (at < 0 || length < 0 || !device.seek(at))
        return QByteArray();
    return device.read(length);
}

// Accepts about 0.432 to 0.477: 0.45455 * 2.2 is 1.00001, while 0.5 * 2.2 = 1.1 is refused.
bool isSrgbGamma(double encodingGamma) { return near(encodingGamma * 2.2, 1.0, 0.05); }

bool ColourDescription::isSrgb() const
{
    // A profile counts as something else even if it describes sRGB; ColourStage finds that out
    // once it has opened it.
    if (!icc.isEmpty() || damage)
        return false;
    return !parametric || (curve == TransferCurve::Srgb && sameChromaticities(primaries, SrgbChromaticities, 0.0005));
}

ColourDescription colourFromCodePoints(int primaries, int transfer)
{
    Chromaticities points = SrgbChromaticities;
    switch (primaries) {
    case 1: // BT.709
    case 2: // unspecified
        break;
    case 5: // BT.470 B/G, BT.601 625 lines
        points = {0.3127, 0.3290, 0.64, 0.33, 0.29, 0.60, 0.15, 0.06};
        break;
    case 6: // BT.601 525 lines
    case 7: // SMPTE 240M
        points = {0.3127, 0.3290, 0.630, 0.340, 0.310, 0.595, 0.155, 0.070};
        break;
    case 9: // BT.2020, BT.2100
        points = Bt2020Chromaticities;
        break;
    case 11: // SMPTE RP 431-2 (DCI-P3)
        points = {0.314, 0.351, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
        break;
    case 12: // SMPTE EG 432-1 (Display P3)
        points = {0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
        break;
    default:
        // Unknown primaries discard the transfer code too, whereas an unknown transfer code keeps
        // the primaries and takes sRGB's curve: 9 with 1 gives BT.2020 primaries with that curve.
        return ColourDescription();
    }
    TransferCurve curve = TransferCurve::Srgb;
    double gamma = 1;
    switch (transfer) {
    case 4:
        curve = TransferCurve::Gamma;
        gamma = 2.2;
        break;
    case 5:
        curve = TransferCurve::Gamma;
        gamma = 2.8;
        break;
    case 8:
        curve = TransferCurve::Linear;
        break;
    case 16:
        curve = TransferCurve::Pq;
        break;
    case 18:
        curve = TransferCurve::Hlg;
        break;
    default:
        break; // sRGB and the video curves near it
    }
    const ColourDescription description = parametricColour(points, curve, gamma);
    // Codes 1 and 13 come to sRGB's own values and so to the empty description; 1 and 16 keep PQ.
    return description.isSrgb() ? ColourDescription() : description;
}

ColourDescription colourFromColourSpace(const QColorSpace &space)
{
    if (!space.isValid() || space == QColorSpace(QColorSpace::SRgb))
        return ColourDescription();
    // Qt writes a profile for the colour spaces it did not read from one.
    return colourFromProfile(space.iccProfile());
}
