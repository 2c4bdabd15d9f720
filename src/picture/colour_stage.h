#pragma once

#include "picture/colour_description.h"

#include <QImage>

#include <memory>

// Turns a picture's colours into sRGB for the canvas, the one way every decoder's pictures take.
// ICC profiles (of any version, matrix or table based; RGB, grey or CMYK) and the descriptions made
// of primaries and a curve go through Little CMS, rendering perceptually with black point
// compensation where the profile has a perceptual rendering, relatively colorimetrically otherwise.
// HDR pictures (PQ or HLG) are tone-mapped instead (see hdr_tone_map.h).
//
// A picture in sRGB, or one that says nothing of its colours, takes no stage at all: isIdentity()
// holds and toSrgb() hands the picture back untouched. So does a picture whose profile is damaged or
// describes colours no screen shows; that is said once on standard error, and the picture is shown
// as stored.
class ColourStage {
public:
    ColourStage() = default;
    explicit ColourStage(const ColourDescription &description);

    bool isIdentity() const { return !m_state; }
    // Whether the stage tone-maps an HDR picture.
    bool isHdr() const;
    // Whether the description is of CMYK inks, which only inksToSrgb() takes.
    bool takesInks() const;

    // The picture in sRGB, of the same size and, where Little CMS reads it as it is, the same format
    // (RGB32, ARGB32 and RGB888, RGBA8888 and RGBA64 straight or premultiplied, a palette picture's
    // colour table); grey and other formats come back as RGB32 or ARGB32, HDR pictures as 8-bit RGB32
    // or ARGB32. The picture itself when the stage is the identity. Raises PictureError when the
    // memory for the result cannot be had.
    QImage toSrgb(const QImage &picture) const;

    // CMYK inks, one pixel in four bytes (cyan, magenta, yellow, black), as RGB32 in sRGB.
    QImage inksToSrgb(const QImage &inks) const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};
