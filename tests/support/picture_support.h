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

// The path of a file of the shared test material.
QString testData(const QString &relative);
// The path of a file of the project's own test material (tests/data).
QString ownTestData(const QString &relative);
