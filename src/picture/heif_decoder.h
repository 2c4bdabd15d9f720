#pragma once

#include <QImage>

class QIODevice;

// The primary picture of a HEIF file, HEIC (HEVC, as phones write them) or AVIF (AV1), decoded with
// libheif: turned and mirrored as the file says, in sRGB, at 8 bits per channel. A picture made of
// tiles, as phones store their photos, has its tiles decoded on all the machine's cores.
// Transparent pictures come as Format_RGBA8888 (premultiplied when stored so), others as
// Format_RGB888. The device must know its size and seek. Raises PictureError for data that is no
// HEIF, is damaged or cut short, claims a size that is refused, or needs a codec libheif lacks.
QImage decodeHeif(QIODevice &device);
