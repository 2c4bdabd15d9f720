#pragma once

#include "picture/colour_description.h"

#include <jxl/color_encoding.h>

#include <optional>

// The description of a JPEG XL colour encoding when it is HDR (PQ or HLG), for the decoder to
// tone-map the picture with; none for every other encoding.
std::optional<ColourDescription> hdrColourOf(const JxlColorEncoding &encoding);
