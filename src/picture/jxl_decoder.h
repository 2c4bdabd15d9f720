#pragma once

#include <QImage>

class QIODevice;

// A JPEG XL picture, decoded with libjxl on all the machine's cores: upright as its orientation says,
// in sRGB, at 8 bits per channel, its first frame when it is animated. Only as many bytes are read
// as the frame needs. Transparent pictures come as Format_RGBA8888, others as Format_RGB888, the
// least memory a whole picture can take.
// Raises PictureError for data that is no JPEG XL, is damaged or cut short, or claims a size that is
// refused.
QImage decodeJxl(QIODevice &device);
