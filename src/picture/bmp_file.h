#pragma once

#include <QImage>
#include <QString>

// Writes the picture as a Windows BMP file: 24 bits per pixel, rows bottom-up, a BITMAPINFOHEADER.
// The file is replaced whole or not at all; an earlier file of that name stays intact when anything
// goes wrong. Raises PictureError for a null picture, one too large for the format, or a failed write.
void saveBmp(const QImage &picture, const QString &path);
