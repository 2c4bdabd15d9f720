#pragma once

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QSize>

// Decodes the JPEG in `bytes` at eighths/8 of its stored size (1, 2, 4 or 8) and scales it with the
// Lanczos filter to exactly `size`, as Format_RGB32, then turns it by `turn` (its EXIF tag's, as
// Qt's readers name it: mirrored first, then a quarter turn clockwise); `size` is as stored. Each
// band of rows is turned as it is made, so turning costs no picture of its own.
//
// Only the entropy decoding of a large photo is one long sequential job; the blocks it reads are
// transformed into samples, turned into colour and scaled on the other cores while it goes on (see
// jpeg_blocks.h), and only a window of blocks is ever held for a file of one scan, not the decoded
// picture. Returns a null image for the layouts it leaves to decodeJpeg (colour spaces other
// than YCbCr, RGB and grey; subsampling other than halving the colour across, down or both); raises
// PictureError when the data cannot be decoded, has too many scans, or needs more memory than can be
// had.
//
// With `arriving`, `bytes` is still being filled (its size is the file's) and decoding starts before
// the whole file is read.
class ArrivingBytes;
QImage decodeJpegScaled(const QByteArray &bytes, int eighths, QSize size, const ArrivingBytes *arriving = nullptr,
                        QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone);

// The bytes of a file being read into a buffer on another thread.
class ArrivingBytes {
public:
    virtual ~ArrivingBytes() = default;
    // Waits until at least `count` bytes from the start are in, or no more will come; returns how
    // many are in.
    virtual qint64 waitFor(qint64 count) const = 0;
};
