#pragma once

#include <QByteArray>

// The kinds of picture file told apart by their first bytes. The name a file has says nothing here:
// a photo saved as .jpg by a phone that writes HEIC is still a HEIC.
enum class PictureKind {
    Bmp,
    Gif,
    Jpeg,
    Png,
    WebP,
    Tiff,
    Heif, // HEIC and AVIF: one container, two codecs, both through libheif
    JpegXl,
    Other, // left to Qt's readers to recognise, as before the kinds above were told apart
};

// How many first bytes pictureKindOf() needs to tell every kind.
constexpr int PictureKindHeadBytes = 64;

PictureKind pictureKindOf(const QByteArray &head);
