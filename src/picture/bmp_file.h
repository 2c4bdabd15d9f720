#pragma once

#include <QImage>
#include <QString>

class QIODevice;

// Writes the picture to the device as a Windows BMP file: 24 bits per pixel, rows bottom-up, a
// BITMAPINFOHEADER. Raises PictureError for a null picture, one too large for the format, or a
// write the device refuses; the caller then drops what the device holds.
void writeBmp(const QImage &picture, QIODevice &device);

// Writes the picture as a BMP file at the path, through a symbolic link there as any program that
// saves where the user asked. The file is replaced whole or not at all; an earlier file of that
// name stays intact when anything goes wrong. Raises BitmapSaveError, with the system's reason where
// it gave one.
void saveBmp(const QImage &picture, const QString &path);
