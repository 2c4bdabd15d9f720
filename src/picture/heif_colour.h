#pragma once

#include "picture/colour_description.h"

#include <QImage>

class QIODevice;
struct heif_image_handle;
struct heif_decoding_options;

// The colour description of a HEIF or AVIF file's primary picture: its ICC profile, or its nclx code
// points. HDR pictures come out of decodeHeif() tone-mapped already, so for them it is empty. The
// device is read from the start; where it is left is the caller's business.
ColourDescription heifColour(QIODevice &device);

// The primary picture decoded at its full depth and tone-mapped to sRGB (see hdr_tone_map.h) when its
// nclx description names PQ or HLG; a null picture for every other one. Raises PictureError as
// decodeHeif() does.
QImage toneMappedHeif(const heif_image_handle *primary, const heif_decoding_options *options);
