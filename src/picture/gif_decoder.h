#pragma once

#include <QImage>

class QIODevice;

// The first frame of a GIF as the picture, read with giflib: a larger photo saved as GIF decodes in
// a fraction of the time an animation-minded reader takes, and only as many bytes are read as the
// frame needs.
//
// The picture has the size of the GIF's screen (or of the frame, when the screen is given as
// smaller); what the frame leaves uncovered and its transparent colour are transparent, so the fill
// colour shows through. It is Format_Indexed8 unless a full colour table leaves no entry for that.
// Raises PictureError for data that is no GIF, is cut short or claims a size that is refused.
QImage decodeGif(QIODevice &device);
