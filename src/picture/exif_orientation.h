#pragma once

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>

// The turn an EXIF block's orientation tag asks for, as Qt's readers name it. `exif` is the block
// as WebP and HEIF files carry it: a TIFF header and its first directory, with or without the
// "Exif\0\0" that JPEG files put in front. A block without the tag, or one that cannot be read,
// asks for nothing.
QImageIOHandler::Transformations exifOrientation(const QByteArray &exif);

// The EXIF block of a WebP file's bytes, or nothing.
QByteArray webpExif(const QByteArray &webp);

// Whether the turn puts the picture on its side, so that its width and height change places.
inline bool turnsSideways(QImageIOHandler::Transformations transformation)
{
    return transformation.testFlag(QImageIOHandler::TransformationRotate90);
}

// The picture as stored, turned upright the way its EXIF tag asks; raises PictureError when there is
// no memory for the turned picture.
QImage upright(QImage picture, QImageIOHandler::Transformations transformation);
