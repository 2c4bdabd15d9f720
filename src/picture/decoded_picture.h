#pragma once

#include <QImage>
#include <QSize>

// Rules every decoder that makes the whole picture follows.

// The most pixels a picture decoded whole may have: a gigabyte at four bytes a pixel, the size of the
// largest canvas. Beyond it a load fails before anything is decoded.
constexpr qint64 MaxDecodedPixels = qint64(1) << 28;

// Raises PictureError for a claimed size of no pixels or one beyond MaxDecodedPixels.
void checkDecodedSize(qint64 width, qint64 height);

// A picture of that size and format for a decoder to fill; raises PictureError when the size is
// refused by checkDecodedSize() or the memory cannot be had.
QImage decodedPicture(QSize size, QImage::Format format);

// The picture as the composition wants it: in sRGB when it carries another colour space (a
// wide-gamut phone photo would look washed out otherwise), and at 8 bits per channel when it has more.
QImage displayReady(QImage picture);
