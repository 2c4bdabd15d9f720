#include "picture/canvas.h"
#include "picture/picture_error.h"
#include "picture/picture_holder.h"
#include "picture_fuzzing.h"
#include "state/composition.h"

#include <cstdint>

// Any bytes as a picture file: the loader either takes them as a picture, which is then composed on
// a small canvas, or raises PictureError. Nothing else may happen.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    initialisePictureFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char *>(data), qsizetype(size));
    buffer.open(QIODevice::ReadOnly);
    PictureHolder holder;
    try {
        holder.load(buffer);
    } catch (const PictureError &) {
        return 0;
    }
    if (!holder.hasPicture() || holder.size().isEmpty())
        __builtin_trap();

    Canvas canvas(QSize(31, 31));
    canvas.setDrawableSize(QSize(64, 48));
    const QSize picture = holder.size();
    const DestinationRect d = fitRectangle(picture.width() * 15.0, picture.height() * 15.0, 64, 48);
    const QRectF destination(d.x / 15.0, d.y / 15.0, d.width / 15.0, d.height / 15.0);
    // As the program composes: the picture decoded for the size it is drawn at, which may be refused
    // for want of memory but must not fail otherwise.
    try {
        canvas.paintScaled(holder.sourceFor(Canvas::snappedRect(destination).size()), destination);
    } catch (const PictureError &) {
        return 0;
    }
    return 0;
}
