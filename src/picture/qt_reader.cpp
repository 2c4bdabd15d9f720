#include "picture/qt_reader.h"

#include "picture/decoded_picture.h"
#include "picture/picture_error.h"
#include "picture/picture_format.h"
#include "picture/picture_memory.h"

#include <QImageReader>

namespace {

// The bytes a pixel of the picture the reader makes: eight for a PNG or TIFF of 16 bits a channel.
int madeBytesPerPixel(QImageReader &reader, bool mayBeDeep)
{
    if (!mayBeDeep)
        return 4;
    const QImage::Format format = reader.imageFormat();
    if (format == QImage::Format_Invalid)
        return 4;
    return std::max(4, QImage::toPixelFormat(format).bitsPerPixel() / 8);
}

} // namespace

QSize checkedSize(QImageReader &reader, QSize *decoded, int bytesPerPixel, QSize made)
{
    if (!reader.canRead())
        throw PictureError("not a picture");
    // Qt reports a top-down BMP with a negative height.
    const QSize claimed = reader.size();
    *decoded = QSize(qAbs(claimed.width()), qAbs(claimed.height())).expandedTo(made);
    if (reader.format() != "jpeg" && !wholePictureCanBeHad(*decoded, bytesPerPixel))
        throw PictureError("the picture is too large for the memory");
    return claimed;
}

QImage readWithQt(QIODevice &device, const char *format, bool mayBeDeep, QSize made)
{
    QImageReader reader(&device, format);
    reader.setAutoTransform(true);
    if (*format && !reader.canRead())
        throw PictureError("no reader for this kind of picture is installed, or the file is damaged");
    QSize decoded;
    checkedSize(reader, &decoded, 4, made);
    QImage picture;
    // A picture deeper than 8 bits a channel is held beside its 8-bit copy for a moment.
    const int bytesPerPixel = madeBytesPerPixel(reader, mayBeDeep);
    if (bytesPerPixel > 4 && !wholePictureCanBeHad(decoded, bytesPerPixel + 4))
        throw PictureError("the picture is too large for the memory");
    const QtReaderAllowance allowance(qint64(decoded.width()) * decoded.height() * bytesPerPixel);
    if (!reader.read(&picture) || picture.isNull())
        throw PictureError("the picture cannot be decoded");
    return displayReady(std::move(picture));
}

namespace {

bool anyHead(const QByteArray &) { return true; }

QImage readAnything(QIODevice &device, const std::optional<ColourDescription> &) { return readWithQt(device); }

} // namespace

// Whatever Qt's readers recognise by its content: the kind of a file no other kind recognises.
extern const PictureFormat QtFormat{"other", anyHead, nullptr, readAnything};
