#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <initializer_list>

#include <QStringList>

// Runs a program with its arguments (a format's encoder, ImageMagick) and waits for it; returns an
// empty text when it succeeded, else what went wrong with its error output.
QString runTool(const QString &program, const QStringList &arguments, int timeoutMs = 300000);

// Encodes a PNG file as `kind` (png, webp, tiff, heic, avif, jxl or gif) with that format's own tool,
// losslessly where the format can be; returns an empty text when it succeeded, else why not.
// With `quick`, the encoders' fastest settings, for large pictures.
QString encodePicture(const QString &png, const QString &out, const QString &kind, bool lossless, bool quick = false);

// ImageMagick itself, whatever else is called convert on the path.
constexpr const char *ImageMagick = "/usr/bin/convert";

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

// Little-endian numbers written into a file's bytes at a place.
void put16(QByteArray &d, int at, quint16 v);
void put32(QByteArray &d, int at, quint32 v);

// A bitmap file with a 40-byte information header, a grey palette for up to 8 bits (full unless a
// length is given), and the given pixel data as it stands.
QByteArray bitmapFile(qint32 width, qint32 height, int bits, quint32 compression, const QByteArray &pixels,
                      int paletteLength = -1);

// The bytes of a list of values.
QByteArray bytes(std::initializer_list<int> values);

// Writes a file of a test whole and returns its path; ends the test program when it cannot.
QString writeFile(const QString &path, const QByteArray &content);
// A file's content, or "(missing)" when it cannot be read, so that a comparison shows which.
QByteArray contentOf(const QString &path);
