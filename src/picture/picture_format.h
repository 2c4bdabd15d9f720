#pragma once

#include "picture/colour_description.h"

#include <QByteArray>
#include <QImage>

#include <optional>

class QIODevice;

// One kind of picture file as the engine reads it. Each kind fills one of these in a file of its own
// (bmp_format.cpp, gif_format.cpp and so on) that knows no other kind; picture_formats.cpp lists
// them and picks one by a file's first bytes.
struct PictureFormat {
    // The kind's name, for messages and tests.
    const char *name;
    // Whether the file's first bytes (PictureFormatHeadBytes of them, fewer for a short file) are of
    // this kind.
    bool (*recognises)(const QByteArray &head);
    // How the file's own metadata says its colours are meant, read without decoding the picture,
    // from the file's start; the caller puts the device back. Null when the kind's decoder gives
    // the picture's colour space itself.
    ColourDescription (*colour)(QIODevice &device);
    // The whole picture (its first frame or page) upright, at 8 bits a channel (an HDR picture may
    // come deeper, for the colour stage to tone-map from all its bits), given what colour() read.
    // Raises PictureError. Null for the kind the holder keeps encoded and decodes at the size each
    // composition needs: JPEG.
    QImage (*decode)(QIODevice &device, const std::optional<ColourDescription> &colour);
};
