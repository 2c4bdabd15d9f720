/*
 * Makes the test pictures in several formats and composes reference images with ImageMagick to
 * compare against. Two pictures are computed, a photo and one with transparency, and saved as PNG
 * sources; makeFormatPictures then encodes each source into each kind. formatPictures derives the
 * paths from the folder alone, so the program that makes the files and the tests that read them
 * agree without sharing a list. A failing tool ends the program through qFatal.
 */
#include "format_pictures.h"

#include "picture_support.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>

#include <cmath>

namespace {

// Computed from sines, so the same picture comes out without a stored file. The ripples have
// different periods and directions in each channel, which gives a resampler fine detail to keep.
QImage photo()
{
    const int width = 4032, height = 3024;
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            // Broad shading with finer ripples on it, as sky, skin and leaves have.
            line[x] = qRgb(int(90 + 80 * std::sin(u * 9 + v * 3) + 40 * std::sin(x / 23.0) * std::cos(y / 31.0)),
                           int(110 + 70 * std::cos(v * 7 - u * 2) + 30 * std::sin((x + y) / 17.0)),
                           int(120 + 90 * u * v + 20 * std::cos(x / 11.0 + y / 13.0)));
        }
    }
    return picture;
}

QImage transparent()
{
    const int width = 600, height = 400;
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A clear left part fading into an opaque right part, and an opaque disc across both.
            const bool disc = (x - 250) * (x - 250) + (y - 200) * (y - 200) < 120 * 120;
            // Outside the disc, alpha rises from 0 at x = 100 to 255 at x = 500; x = 300 gives 200
            // * 255 / 400 = 127. The clamp keeps the columns beyond both ends in range.
            const int alpha = disc ? 255 : std::clamp((x - 100) * 255 / 400, 0, 255);
            // ARGB32 holds colours that are not premultiplied, so clear pixels keep their colour
            // too.
            picture.setPixel(x, y, qRgba(disc ? 230 : 40 + y / 3, disc ? 180 : 200 - y / 4, disc ? 20 : 90, alpha));
        }
    return picture;
}

} // namespace

namespace {

// Each entry serves as file suffix, as the kind passed to encodePicture and as part of the
// picture's name, so a new one needs an encoder there.
const QStringList Kinds = {QStringLiteral("png"),  QStringLiteral("webp"), QStringLiteral("tiff"),
                           QStringLiteral("heic"), QStringLiteral("avif"), QStringLiteral("jxl"),
                           QStringLiteral("gif")};

// The names differ from those formatPictures builds, so that the PNG kind can be copied from
// photo-source.png to photo.png.
QString sourceOf(const QDir &dir, bool isPhoto)
{
    return dir.filePath(isPhoto ? QStringLiteral("photo-source.png") : QStringLiteral("transparent-source.png"));
}

bool isHeif(const QString &kind) { return kind == QLatin1String("heic") || kind == QLatin1String("avif"); }

} // namespace

// The folder must exist and hold no earlier pictures: saving does not create folders, and the copy
// made for PNG refuses to overwrite a file.
void makeFormatPictures(const QString &folder)
{
    const QDir dir(folder);
    writePicture(sourceOf(dir, true), photo());
    writePicture(sourceOf(dir, false), transparent());
    for (const FormatPicture &picture : formatPictures(folder)) {
        const QString kind = QFileInfo(picture.file).suffix();
        // Photos lossy as phones make them, except JPEG XL; pictures with transparency without loss.
        const bool lossless = kind == QLatin1String("jxl") || !picture.photo;
        // The last argument asks for quick encoding of the large photos; encodePicture heeds it
        // for JPEG XL.
        QString failure = encodePicture(sourceOf(dir, picture.photo), picture.file, kind, lossless, picture.photo);
        // This ImageMagick drops the transparency of HEIF pictures, which libheif's own tool then
        // turns into PNG for it.
        if (failure.isEmpty() && picture.referenceSource != picture.file && isHeif(kind))
            failure = runTool(QStringLiteral("heif-convert"), {picture.file, picture.referenceSource});
        if (!failure.isEmpty())
            qFatal("%s", qPrintable(failure));
    }
}

// Builds paths without touching the disk, so it can be called before the files exist.
QList<FormatPicture> formatPictures(const QString &folder)
{
    const QDir dir(folder);
    QList<FormatPicture> pictures;
    for (const QString &kind : Kinds) {
        for (const bool isPhoto : {true, false}) {
            const QString base = isPhoto ? QStringLiteral("photo") : QStringLiteral("transparent");
            const QString file = dir.filePath(base + QLatin1Char('.') + kind);
            // This ImageMagick reads no JPEG XL: its lossless source stands in for it.
            QString reference = file;
            // For example, photo.jxl refers to photo-source.png and transparent.heic to
            // transparent.heic.png, while photo.heic refers to itself.
            if (kind == QLatin1String("jxl"))
                reference = sourceOf(dir, isPhoto);
            else if (isHeif(kind) && !isPhoto)
                reference = file + QStringLiteral(".png");
            pictures << FormatPicture{kind + QLatin1Char(' ') + base, file, reference, isPhoto};
        }
    }
    return pictures;
}

QString formatPicturesFolder() { return QStringLiteral(PELLAVO_FORMAT_PICTURES); }

QImage imageMagickComposition(const QString &picture, QSize target, QRect covered, QColor fill,
                              const QString &scratchFolder)
{
    const QString out = QDir(scratchFolder).filePath(QStringLiteral("reference.png"));
    // A result left by an earlier call must not pass for this one.
    QFile::remove(out);
    // The parentheses confine the resize to the picture, so the canvas keeps its size. "[0]" takes
    // the first frame and "!" forces the exact size whatever the proportions: a covered rectangle
    // of 1440 × 1080 at (240, 0) becomes "1440x1080!" and "+240+0". PNG24 writes the result
    // without alpha.
    const QString failure = runTool(
        QString::fromLatin1(ImageMagick),
        {QStringLiteral("-size"), QStringLiteral("%1x%2").arg(target.width()).arg(target.height()),
         QStringLiteral("xc:") + fill.name(), QStringLiteral("("), picture + QStringLiteral("[0]"),
         // ImageMagick labels a HEIF picture YCbCr although it reads it as RGB.
         QStringLiteral("-colorspace"), QStringLiteral("sRGB"), QStringLiteral("-filter"), QStringLiteral("Lanczos"),
         QStringLiteral("-resize"), QStringLiteral("%1x%2!").arg(covered.width()).arg(covered.height()),
         QStringLiteral(")"), QStringLiteral("-geometry"), QStringLiteral("+%1+%2").arg(covered.x()).arg(covered.y()),
         QStringLiteral("-composite"), QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("PNG24:") + out});
    if (!failure.isEmpty())
        qFatal("%s", qPrintable(failure));
    return QImage(out).convertToFormat(QImage::Format_RGB32);
}
