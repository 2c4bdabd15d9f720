#pragma once

#include <QColor>
#include <QImage>
#include <QString>

// Writes a picture to a file in the format its suffix names; returns the path.
QString writePicture(const QString &path, const QImage &picture);

// A picture of one colour.
QImage solidPicture(int width, int height, QColor color);

// Peak signal-to-noise ratio of two pictures of one size over red, green and blue, in dB; 99 when
// they are the same.
double psnr(const QImage &a, const QImage &b);

// A plain Lanczos-3 resampler in double precision, written apart from the program's: each result
// pixel sums the kernel over every source pixel it reaches, across and then down. Slow; a reference.
QImage referenceLanczos(const QImage &source, QSize size);

// The path of a test picture (or the manifest) under tests/data.
QString testData(const QString &relative);
