#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// libjpeg can decode a JPEG straight at eighths/8 of its stored size (eighths 1 to 8), scaling in
// the frequency domain; that skips most of the work of decoding a large photo that is to be shown
// much smaller.

// The size a decode at eighths/8 gives, as libjpeg rounds it.
QSize jpegScaledSize(QSize stored, int eighths);

// Decodes the JPEG in `bytes` at eighths/8 of its stored size, not turned by its EXIF tag, as
// Format_RGB32; CMYK is taken as Adobe stores it. Raises PictureError when the data cannot be
// decoded, has too many scans, or needs more memory than can be had.
QImage decodeJpeg(const QByteArray &bytes, int eighths);
