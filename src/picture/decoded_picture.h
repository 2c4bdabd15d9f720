#pragma once

#include <QImage>
#include <QSize>

// Rules every decoder that makes the whole picture follows.

// Raises PictureError for a claimed size of no pixels, one beyond MaxWholePixels, or one whose
// picture at `bytesPerPixel` the memory cannot hold now (see picture_memory.h): a load fails before
// anything is decoded.
void checkDecodedSize(qint64 width, qint64 height, int bytesPerPixel = 4);

// A picture of that size and format for a decoder to fill; raises PictureError when the size is
// refused by checkDecodedSize() or the memory cannot be had.
QImage decodedPicture(QSize size, QImage::Format format);

// The picture as the composition wants it: in sRGB when it carries another colour space (a
// wide-gamut phone photo would look washed out otherwise), and at 8 bits per channel when it has more.
QImage displayReady(QImage picture);
