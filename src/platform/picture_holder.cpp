#include "platform/picture_holder.h"

#include "platform/bmp_check.h"
#include "platform/picture_error.h"

#include <QFile>
#include <QImageReader>

PictureHolder::PictureHolder(QObject *parent)
    : QObject(parent)
{
}

void PictureHolder::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PictureError("cannot open the picture");
    if (!bmpDataComplete(file.peek(64), file.size()))
        throw PictureError("the bitmap is cut short");

    QImageReader reader(&file);
    // Photos from cameras and phones carry their orientation in EXIF; users expect them upright.
    reader.setAutoTransform(true);
    if (!reader.canRead())
        throw PictureError("not a picture");
    // Qt reports a top-down BMP with a negative height, so only the magnitudes count here.
    const QSize claimed = reader.size();
    const qint64 width = qAbs(qint64(claimed.width()));
    const qint64 height = qAbs(qint64(claimed.height()));
    // The reader refuses pictures beyond Qt's allocation limit itself; asking first avoids even
    // starting to decode one whose header claims an enormous size.
    const qint64 limitBytes = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (limitBytes > 0 && width * height * 4 > limitBytes)
        throw PictureError("the picture is too large");

    QImage picture;
    if (!reader.read(&picture) || picture.isNull())
        throw PictureError("the picture cannot be decoded");
    m_picture = std::move(picture);
}
