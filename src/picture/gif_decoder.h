#pragma once

#include <QImage>

class QIODevice;

// The first frame of a GIF as the picture, its records read with giflib and its data with our own
// LZW decoder: a large photo saved as GIF decodes in about half the time Qt's reader takes, held at
// a byte a pixel, and only as many bytes are read as the frame needs.
//
// The picture has the size of the GIF's screen (or of the frame, when the screen is given as no
// size), the frame cut to it. Its transparent colour is transparent, so the fill colour shows; what
// the frame leaves uncovered shows the screen's background colour (transparent when that is the
// transparent colour or the file gives none). It is Format_Indexed8 unless a full colour table
// leaves no entry for a transparent one. Raises PictureError for data that is no GIF, is damaged or
// cut short, claims a size that is refused, or has an LZW code size beyond GIF's 8.
QImage decodeGif(QIODevice &device);
