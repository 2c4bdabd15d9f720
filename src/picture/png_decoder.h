#pragma once

#include <QImage>

class QIODevice;

// A PNG picture decoded with libpng straight into the rows of the picture, its first image when it
// is animated. Opaque pictures come as Format_RGB888, grey ones as Format_Grayscale8, transparent
// ones as Format_RGBA8888 (straight alpha, as PNG stores it); in sRGB when the file says so.
//
// Pictures at 16 bits a channel are rounded to 8 bits, as Qt's reader rounds them for the canvas,
// or, asked to keep their depth (an HDR picture, tone-mapped from all its bits), come as
// Format_RGBX64, Format_Grayscale16 or Format_RGBA64 (straight alpha).
// The pixels are those Qt's reader gives; a profile or a gamma of the file's own is left to the
// colour stage, which reads the file's chunks itself. Raises PictureError for data that is no PNG,
// is damaged (a critical chunk whose checksum is wrong too) or cut short, or claims a size that is
// refused.
enum class PngDepth { EightBits, Kept };
QImage decodePng(QIODevice &device, PngDepth depth = PngDepth::EightBits);
