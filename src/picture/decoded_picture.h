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

// The picture at 8 bits per channel when it has more, its colour space kept: the colour stage turns
// it into sRGB once it is scaled (see colour_stage.h).
QImage displayReady(QImage picture);
