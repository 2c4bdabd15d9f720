/*
 * Turns the enumerated or custom values of a PQ or HLG encoding into the curve and chromaticities
 * used for tone mapping; the transfer function is tested first, so primaries and white are read
 * only for HDR.
 */
#include "picture/jxl_colour.h"

namespace {

ColourDescription described(const JxlColorEncoding &encoding)
{
    ColourDescription description;
    description.parametric = true;
    // Whatever is not HLG becomes PQ here, so the caller must rule out other curves first.
    description.curve =
        encoding.transfer_function == JXL_TRANSFER_FUNCTION_HLG ? TransferCurve::Hlg : TransferCurve::Pq;
    Chromaticities &p = description.primaries;
    switch (encoding.primaries) {
    case JXL_PRIMARIES_2100:
        p = Bt2020Chromaticities;
        break;
    case JXL_PRIMARIES_P3:
        p = {0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
        break;
    case JXL_PRIMARIES_CUSTOM:
        p.redX = encoding.primaries_red_xy[0];
        p.redY = encoding.primaries_red_xy[1];
        p.greenX = encoding.primaries_green_xy[0];
        p.greenY = encoding.primaries_green_xy[1];
        p.blueX = encoding.primaries_blue_xy[0];
        p.blueY = encoding.primaries_blue_xy[1];
        break;
    default:
        break; // sRGB's
    }
    // White must follow the primaries, because the 2100 and P3 cases assign the whole struct: P3
    // with a DCI white gets 0.3127, 0.3290 first, then 0.314, 0.351.
    switch (encoding.white_point) {
    case JXL_WHITE_POINT_DCI:
        p.whiteX = 0.314;
        p.whiteY = 0.351;
        break;
    case JXL_WHITE_POINT_E:
        p.whiteX = p.whiteY = 1.0 / 3;
        break;
    case JXL_WHITE_POINT_CUSTOM:
        p.whiteX = encoding.white_point_xy[0];
        p.whiteY = encoding.white_point_xy[1];
        break;
    default:
        break; // D65
    }
    return description;
}

} // namespace

std::optional<ColourDescription> hdrColourOf(const JxlColorEncoding &encoding)
{
    // A zeroed encoding matches neither curve and so gives none.
    if (encoding.transfer_function != JXL_TRANSFER_FUNCTION_PQ
        && encoding.transfer_function != JXL_TRANSFER_FUNCTION_HLG)
        return std::nullopt;
    return described(encoding);
}
