/*
 * Guards the making of whole pictures in memory and brings finished ones down to 8 bits per
 * channel. A claimed size passes checkDecodedSize() before decodedPicture() allocates anything,
 * and displayReady() takes the decoded result. A failed allocation or conversion leaves as
 * PictureError, not as a null picture.
 */
#include "picture/decoded_picture.h"

#include "picture/picture_error.h"
#include "picture/picture_memory.h"

void checkDecodedSize(qint64 width, qint64 height, int bytesPerPixel)
{
    if (width <= 0 || height <= 0)
        throw PictureError("the picture has no size");
    // Each side is held to the limit before the two are multiplied, so that an absurd claimed side
    // never reaches the product.
    if (width > MaxWholePixels || height > MaxWholePixels || width * height > MaxWholePixels)
        throw PictureError("the picture is too large");
    if (!wholePictureCanBeHad(QSize(int(width), int(height)), bytesPerPixel))
        throw PictureError("the picture is too large for the memory");
}

QImage decodedPicture(QSize size, QImage::Format format)
{
    // Counted in whole bytes: Format_RGBA64 has 64 bits and counts as 8, Format_Indexed8 as 1.
    checkDecodedSize(size.width(), size.height(), QImage::toPixelFormat(format).bitsPerPixel() / 8);
    QImage picture(size, format);
    if (picture.isNull())
        throw PictureError("no memory for the picture");
    return picture;
}

namespace {

// The 8-bit format that keeps what a deeper one holds: transparency, and whether it is premultiplied.
QImage::Format eightBitFormat(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Grayscale16:
        return QImage::Format_Grayscale8;
    case QImage::Format_RGBX64:
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_BGR30:
    case QImage::Format_RGB30:
        return QImage::Format_RGB32;
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA32FPx4:
        return QImage::Format_ARGB32;
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBA32FPx4_Premultiplied:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_A2RGB30_Premultiplied:
        return QImage::Format_ARGB32_Premultiplied;
    // Formats not listed come back as they are, which tells displayReady() that nothing needs
    // converting.
    default:
        return format;
    }
}

} // namespace

QImage displayReady(QImage picture)
{
    const QImage::Format shallow = eightBitFormat(picture.format());
    if (shallow != picture.format()) {
        picture = picture.convertToFormat(shallow);
        if (picture.isNull())
            throw PictureError("no memory to convert the picture");
    }
    return picture;
}
