#pragma once

#include <QByteArray>
#include <QtGlobal>

class QIODevice;

// Whether a BMP file holds all the pixel data its header announces. Qt decodes a cut-short BMP as
// black without complaint, so the loader asks this first. Data that is not a BMP, and compressed
// kinds Qt does not decode, pass: the decoder judges those.
//
// The header overload judges uncompressed pixel data from the first bytes of the file and its size;
// the device overload also walks run-length encoded data to see that it reaches the picture's end.
// The device is left at the position it had.
bool bmpDataComplete(const QByteArray &header, qint64 fileSize);
bool bmpDataComplete(QIODevice &device);

// Whether run-length encoded pixel data (4 or 8 bits per pixel) covers a picture of the given size:
// it ends with an end-of-bitmap code, moves past the last row, or fills the last row before it ends.
bool bmpRunLengthComplete(const QByteArray &data, quint32 width, quint32 height, bool fourBits);
bool bmpRunLengthComplete(QIODevice &data, quint32 width, quint32 height, bool fourBits);
