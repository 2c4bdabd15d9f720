/*
 * Finds the orientation in a picture's EXIF block and turns the pixels to match. webpExif() cuts
 * the block out of a WebP file, exifOrientation() reads the tag from the first TIFF directory, and
 * upright() applies the result. Offsets and lengths come from the file, so they are compared with
 * the size of the data before it is read there; a tag that cannot be reached means no turn.
 */
#include "picture/exif_orientation.h"

#include "picture/picture_error.h"

#include <QTransform>

#include <QtEndian>

namespace {

quint16 read16(const char *at, bool bigEndian)
{
    return bigEndian ? qFromBigEndian<quint16>(at) : qFromLittleEndian<quint16>(at);
}

quint32 read32(const char *at, bool bigEndian)
{
    return bigEndian ? qFromBigEndian<quint32>(at) : qFromLittleEndian<quint32>(at);
}

// Qt's values are bits: mirror 1, flip 2, quarter turn 4. Tag 8 gives Rotate270, which is all
// three (7): mirroring both ways makes a half turn, and upright() adds the quarter turn.
QImageIOHandler::Transformations fromTag(int orientation)
{
    using T = QImageIOHandler::Transformation;
    switch (orientation) {
    case 2:
        return T::TransformationMirror;
    case 3:
        return T::TransformationRotate180;
    case 4:
        return T::TransformationFlip;
    case 5:
        return T::TransformationMirrorAndRotate90;
    case 6:
        return T::TransformationRotate90;
    case 7:
        return T::TransformationFlipAndRotate90;
    case 8:
        return T::TransformationRotate270;
    default:
        return T::TransformationNone;
    }
}

} // namespace

QImageIOHandler::Transformations exifOrientation(const QByteArray &block)
{
    QByteArray tiff = block;
    if (tiff.startsWith(QByteArray("Exif\0\0", 6)))
        tiff.remove(0, 6);
    if (tiff.size() < 8)
        return QImageIOHandler::TransformationNone;
    const bool bigEndian = tiff.startsWith("MM");
    if (!bigEndian && !tiff.startsWith("II"))
        return QImageIOHandler::TransformationNone;
    const char *data = tiff.constData();
    const qint64 directory = read32(data + 4, bigEndian);
    // The directory cannot begin inside the 8-byte header, and its two-byte entry count must fit.
    // The offset is held in 64 bits so that adding to a huge one does not wrap.
    if (directory < 8 || directory + 2 > tiff.size())
        return QImageIOHandler::TransformationNone;
    const int entries = read16(data + directory, bigEndian);
    for (int i = 0; i < entries; ++i) {
        const qint64 entry = directory + 2 + qint64(i) * 12;
        // A count larger than the block can hold ends the search after the last whole entry.
        if (entry + 12 > tiff.size())
            break;
        // The tag is a SHORT whose value sits in the first two bytes of the entry's value field.
        if (read16(data + entry, bigEndian) == 0x0112 && read16(data + entry + 2, bigEndian) == 3)
            return fromTag(read16(data + entry + 8, bigEndian));
    }
    return QImageIOHandler::TransformationNone;
}

QByteArray webpExif(const QByteArray &webp)
{
    // After "RIFF", the length and "WEBP" come chunks of a four-letter name, a length and the data,
    // padded to an even length.
    qint64 at = 12;
    while (at + 8 <= webp.size()) {
        const qint64 length = qFromLittleEndian<quint32>(webp.constData() + at + 4);
        if (webp.mid(at, 4) == "EXIF")
            return webp.mid(at + 8, std::min<qint64>(length, webp.size() - at - 8));
        // An odd length has a padding byte after it: 5 bytes of data move on by 8 + 5 + 1 = 14.
        at += 8 + length + (length & 1);
    }
    return QByteArray();
}

QImage upright(QImage picture, QImageIOHandler::Transformations transformation)
{
    // Mirrored in place: a picture nothing else holds is not copied.
    if (transformation & (QImageIOHandler::TransformationMirror | QImageIOHandler::TransformationFlip))
        picture = std::move(picture).mirrored(transformation.testFlag(QImageIOHandler::TransformationMirror),
                                              transformation.testFlag(QImageIOHandler::TransformationFlip));
    // The turn must follow the mirroring, the order that Qt's combined values mean.
    if (turnsSideways(transformation))
        picture = picture.transformed(QTransform().rotate(90));
    if (picture.isNull())
        throw PictureError("no memory to turn the picture upright");
    return picture;
}
