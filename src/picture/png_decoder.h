#pragma once

#include <QImage>

class QIODevice;

// A PNG picture decoded with libpng straight into the rows of the picture, its first image when it
// is animated. Opaque pictures come as Format_RGB888, grey ones as Format_Grayscale8, transparent
// ones as Format_RGBA8888 (straight alpha, as PNG stores it); in sRGB when the file says so.
//
// The pixels and the colour space are those Qt's reader gives. Pictures at 16 bits a channel and
// those with a colour profile or a gamma of their own are left to Qt's reader, which keeps the
// 16 bits and builds the colour space from those chunks: for them a null picture is returned,
// after the header alone has been read. Raises PictureError for data that is no PNG, is damaged
// (a critical chunk whose checksum is wrong too) or cut short, or claims a size that is refused.
QImage decodePng(QIODevice &device);
