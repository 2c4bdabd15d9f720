#pragma once

#include <QImage>

class QIODevice;

// Reads the BMPs whose pixels are bit fields: 16 bits a pixel (5-5-5 when the header names no
// masks), and 16 or 32 bits with BI_BITFIELDS or BI_ALPHABITFIELDS masks. Each channel is widened to
// 8 bits by bit replication, so that full white stays 255 (Qt's reader shifts five bits to eight,
// which makes it 248). Gives Format_RGB32, or Format_ARGB32 when an alpha mask is given; a null
// picture for every other kind of file and for masks that are not runs of bits, which are left to
// Qt's reader. Raises PictureError when the memory for the picture cannot be had. The device must be
// at the file's start, and the file hold the data its header announces (bmpDataComplete()); it is
// left at the file's start when the file is not taken.
QImage readBitfieldsBmp(QIODevice &device);
