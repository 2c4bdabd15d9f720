#pragma once

#include <QImage>

class QIODevice;

// Reads the plainest kind of BMP, the one Pellavo writes its wallpaper bitmap in: a 40-byte info
// header, 24 bits a pixel, no compression. Such a file is read at the start of most runs, and Qt's
// reader takes about ten times as long for it. Gives the same picture as Qt's reader, as
// Format_RGB32; a null picture for every other kind of file (left to Qt's reader), for data that
// stops short and for a picture the memory cannot hold. The device must be at the file's start; it
// is left there when the file is not taken.
QImage readPlainBmp(QIODevice &device);
