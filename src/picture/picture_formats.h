#pragma once

#include "picture/picture_format.h"

#include <optional>

// How many first bytes pictureFormatOf() needs to tell every kind.
constexpr int PictureFormatHeadBytes = 64;

// The kinds of picture file the engine reads, told apart by their first bytes, never by their name:
// a photo saved as .jpg by a phone that writes HEIC is still a HEIC. A file of none of them is left
// to Qt's readers to recognise by their content.
const PictureFormat &pictureFormatOf(const QByteArray &head);

// The kind the holder keeps encoded: JPEG.
const PictureFormat &jpegFormat();

// What the format's colour() reads from the file, the device put back where it was; nullopt for a
// kind whose decoder gives the colour space itself.
std::optional<ColourDescription> colourOfFile(const PictureFormat &format, QIODevice &device);
