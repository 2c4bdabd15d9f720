#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

// Pictures of the newer kinds made at test time with their formats' own tools: a 12-megapixel photo
// (4032 × 3024, a phone's) and a small picture with transparency (600 × 400) in each kind.
struct FormatPicture {
    QString name; // "heic photo", "webp transparent", ...
    QString file;
    // What ImageMagick reads to make the reference: the file itself, or the PNG it was made from
    // without loss where this ImageMagick cannot read it (JPEG XL, transparent HEIF).
    QString referenceSource;
    bool photo = false;
};

// Makes them in `folder`; stops the program when a tool fails. The make_format_pictures program does
// this once for every test that uses them (a CTest fixture), which finds them with formatPictures().
void makeFormatPictures(const QString &folder);
QList<FormatPicture> formatPictures(const QString &folder);

// The folder the fixture made them in.
QString formatPicturesFolder();

// ImageMagick's own Lanczos of the whole picture into the covered rectangle of a canvas of the fill
// colour: what a careful composition of the picture looks like.
QImage imageMagickComposition(const QString &picture, QSize target, QRect covered, QColor fill,
                              const QString &scratchFolder);
