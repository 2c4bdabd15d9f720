#pragma once

#include <QByteArray>
#include <QImage>

class ColourStage;

// A CMYK JPEG decoded at eighths/8 of its stored size as its inks, which its CMYK profile then turns
// into sRGB (the stage's inksToSrgb()), as Format_RGB32, not turned by its EXIF tag. A JPEG in other
// colours is decoded as decodeJpeg() decodes it, its profile left aside. Raises PictureError as
// decodeJpeg() does.
//
// The inks are converted at the decoded size, before the picture is scaled to the drawn one: the
// scaler works on red, green and blue, not on four inks.
QImage decodeJpegInks(const QByteArray &bytes, int eighths, const ColourStage &stage);
