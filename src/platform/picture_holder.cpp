#include "platform/picture_holder.h"

#include "platform/bmp_check.h"
#include "platform/picture_error.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace {

bool turnsSideways(QImageIOHandler::Transformations transformation)
{
    return transformation.testFlag(QImageIOHandler::TransformationRotate90);
}

// Checks what the reader claims before anything is decoded; returns the size as stored in the file.
QSize checkedSize(QImageReader &reader)
{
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
    return claimed;
}

} // namespace

PictureHolder::PictureHolder(QObject *parent)
    : QObject(parent)
{
}

void PictureHolder::load(const QString &path, const DrawSize &drawSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PictureError("cannot open the picture");
    if (!bmpDataComplete(file.peek(64), file.size()))
        throw PictureError("the bitmap is cut short");

    QImageReader probe(&file);
    // Photos from cameras and phones carry their orientation in EXIF; users expect them upright.
    probe.setAutoTransform(true);
    const QSize stored = checkedSize(probe);

    if (probe.format() != "jpeg") {
        QImage picture;
        if (!probe.read(&picture) || picture.isNull())
            throw PictureError("the picture cannot be decoded");
        m_size = picture.size();
        m_picture = std::move(picture);
        m_encoded.clear();
        m_transformation = QImageIOHandler::TransformationNone;
        m_drawn = QImage();
        return;
    }

    const QImageIOHandler::Transformations transformation = probe.transformation();
    const QSize upright = turnsSideways(transformation) ? stored.transposed() : stored;
    if (!file.seek(0))
        throw PictureError("cannot read the picture");
    QByteArray encoded = file.readAll();
    if (encoded.size() != file.size())
        throw PictureError("cannot read the picture");

    // Decoding once here is what tells a damaged file from a good one, so the held picture only
    // changes for a file that decodes.
    QSize first = drawSize ? drawSize(upright) : QSize();
    if (!first.isValid() || first.isEmpty())
        first = upright;
    QImage drawn = decodeJpeg(encoded, transformation, first);

    m_size = upright;
    m_encoded = std::move(encoded);
    m_transformation = transformation;
    m_picture = first == upright ? drawn : QImage();
    m_drawn = std::move(drawn);
}

const QImage &PictureHolder::picture() const
{
    if (m_picture.isNull() && !m_encoded.isEmpty())
        m_picture = decodeJpeg(m_encoded, m_transformation, m_size);
    return m_picture;
}

QImage PictureHolder::pictureAt(QSize size) const
{
    if (!hasPicture() || size.isEmpty())
        return QImage();
    if (m_drawn.size() == size)
        return m_drawn;
    QImage drawn;
    if (!m_encoded.isEmpty() && m_picture.isNull())
        drawn = decodeJpeg(m_encoded, m_transformation, size);
    else if (m_picture.size() == size)
        drawn = m_picture;
    else
        drawn = m_picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (drawn.isNull())
        throw PictureError("no memory to scale the picture");
    m_drawn = drawn;
    return drawn;
}

QImage PictureHolder::decodeJpeg(const QByteArray &encoded, QImageIOHandler::Transformations transformation,
                                 QSize size) const
{
    QByteArray bytes = encoded; // shares the data; QBuffer wants a non-const array
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(true);
    checkedSize(reader);
    // The decoder scales the picture as stored, before it is turned upright.
    reader.setScaledSize(turnsSideways(transformation) ? size.transposed() : size);
    QImage picture;
    if (!reader.read(&picture) || picture.isNull())
        throw PictureError("the picture cannot be decoded");
    if (picture.size() != size)
        throw PictureError("the picture cannot be decoded at this size");
    return picture;
}
