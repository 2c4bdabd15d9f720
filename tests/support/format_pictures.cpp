#include "format_pictures.h"

#include "picture_support.h"

#include <QDir>
#include <QFile>

#include <cmath>

namespace {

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
            const int alpha = disc ? 255 : std::clamp((x - 100) * 255 / 400, 0, 255);
            picture.setPixel(x, y, qRgba(disc ? 230 : 40 + y / 3, disc ? 180 : 200 - y / 4, disc ? 20 : 90, alpha));
        }
    return picture;
}

} // namespace

QList<FormatPicture> makeFormatPictures(const QString &folder)
{
    const QDir dir(folder);
    const QString photoPng = writePicture(dir.filePath(QStringLiteral("photo-source.png")), photo());
    const QString clearPng = writePicture(dir.filePath(QStringLiteral("transparent-source.png")), transparent());
    QList<FormatPicture> made;
    for (const QString kind :
         {QStringLiteral("png"), QStringLiteral("webp"), QStringLiteral("tiff"), QStringLiteral("heic"),
          QStringLiteral("avif"), QStringLiteral("jxl"), QStringLiteral("gif")}) {
        const bool jxl = kind == QLatin1String("jxl");
        for (const bool isPhoto : {true, false}) {
            const QString base = isPhoto ? QStringLiteral("photo") : QStringLiteral("transparent");
            const QString out = dir.filePath(base + QLatin1Char('.') + kind);
            const QString source = isPhoto ? photoPng : clearPng;
            // Photos lossy as phones make them, except JPEG XL; pictures with transparency without loss.
            const QString failure = encodePicture(source, out, kind, jxl || !isPhoto, isPhoto);
            if (!failure.isEmpty())
                qFatal("%s", qPrintable(failure));
            // This ImageMagick reads no JPEG XL, and drops the transparency of HEIF pictures, which
            // libheif's own tool then turns into PNG for it.
            QString reference = jxl ? source : out;
            if (!isPhoto && (kind == QLatin1String("heic") || kind == QLatin1String("avif"))) {
                reference = out + QStringLiteral(".png");
                const QString converted = runTool(QStringLiteral("heif-convert"), {out, reference});
                if (!converted.isEmpty())
                    qFatal("%s", qPrintable(converted));
            }
            made << FormatPicture{kind + QLatin1Char(' ') + base, out, reference, isPhoto};
        }
    }
    return made;
}

QImage imageMagickComposition(const QString &picture, QSize target, QRect covered, QColor fill,
                              const QString &scratchFolder)
{
    const QString out = QDir(scratchFolder).filePath(QStringLiteral("reference.png"));
    QFile::remove(out);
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
