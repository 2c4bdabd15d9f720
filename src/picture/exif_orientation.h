#pragma once

#include <QByteArray>
#include <QImageIOHandler>

// The turn an EXIF block's orientation tag asks for, as Qt's readers name it. `exif` is the block
// as WebP and HEIF files carry it: a TIFF header and its first directory, with or without the
// "Exif\0\0" that JPEG files put in front. A block without the tag, or one that cannot be read,
// asks for nothing.
QImageIOHandler::Transformations exifOrientation(const QByteArray &exif);

// The EXIF block of a WebP file's bytes, or nothing.
QByteArray webpExif(const QByteArray &webp);
