#pragma once

#include <QImage>
#include <QSize>

class QImageReader;
class QIODevice;

// Qt's image readers as the engine uses them, for the kinds it has no decoder of its own for (WebP,
// TIFF, the PNGs and BMPs its own decoders leave) and for whatever else Qt recognises by content.

// The first frame or page, turned upright where the reader knows the file's EXIF orientation, at 8
// bits a channel. Checks the size the reader claims against the memory before anything is decoded,
// and lets Qt's reader allocate what this one picture needs (see QtReaderAllowance). Raises
// PictureError.
// - `format`: Qt's name for the kind; empty lets Qt tell the kind by the file's content.
// - `mayBeDeep`: the picture may come deeper than 8 bits a channel (PNG, TIFF), so the reader is asked
//   which format it makes and the memory for that is counted. Only those readers are asked: some
//   others answer with a format that is no format at all.
// - `made`: the size of the picture the reader makes, when it is larger than the size the file
//   reports (a GIF's screen).
QImage readWithQt(QIODevice &device, const char *format = "", bool mayBeDeep = false, QSize made = QSize());

// Checks what the reader claims before anything is decoded, the picture decoded whole at
// `bytesPerPixel` (for a JPEG, which is decoded at the scale each composition needs, only that the
// reader can read it); returns the size as stored in the file (a top-down BMP's height negative), and
// in `decoded` the size of the picture made. Raises PictureError.
QSize checkedSize(QImageReader &reader, QSize *decoded, int bytesPerPixel = 4, QSize made = QSize());
