#include "picture_support.h"

#include <QFile>
#include <QProcess>

#include <cmath>

QString writePicture(const QString &path, const QImage &picture)
{
    if (!picture.save(path))
        qFatal("cannot write the test picture %s", qPrintable(path));
    return path;
}

QImage solidPicture(int width, int height, QColor color)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(color);
    return picture;
}

double psnr(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int dr = qRed(p[col]) - qRed(q[col]);
            const int dg = qGreen(p[col]) - qGreen(q[col]);
            const int db = qBlue(p[col]) - qBlue(q[col]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    const double mse = sum / (3.0 * x.width() * x.height());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

QString testData(const QString &relative) { return QStringLiteral(PELLAVO_TESTDATA "/") + relative; }

QString runTool(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return program + QStringLiteral(" did not start (run scripts/bootstrap)");
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        return program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(" failed: ")
               + QString::fromLocal8Bit(process.readAll());
    }
    return QString();
}

QString encodePicture(const QString &png, const QString &out, const QString &kind, bool lossless, bool quick)
{
    const QString quality = QStringLiteral("95");
    if (kind == QLatin1String("png"))
        return QFile::copy(png, out) ? QString() : QStringLiteral("cannot copy ") + png;
    if (kind == QLatin1String("webp"))
        return runTool(QStringLiteral("cwebp"),
                       QStringList{QStringLiteral("-quiet"), QStringLiteral("-metadata"), QStringLiteral("icc")}
                           + (lossless ? QStringList{QStringLiteral("-lossless"), QStringLiteral("-exact")}
                                       : QStringList{QStringLiteral("-q"), quality})
                           + QStringList{png, QStringLiteral("-o"), out});
    if (kind == QLatin1String("tiff") || kind == QLatin1String("gif"))
        return runTool(QString::fromLatin1(ImageMagick), {png, out});
    if (kind == QLatin1String("heic"))
        return runTool(QStringLiteral("heif-enc"),
                       (lossless ? QStringList{QStringLiteral("-L")} : QStringList{QStringLiteral("-q"), quality})
                           + QStringList{png, QStringLiteral("-o"), out});
    if (kind == QLatin1String("avif"))
        return runTool(
            QStringLiteral("avifenc"),
            QStringList{QStringLiteral("-s"), QStringLiteral("10"), QStringLiteral("-j"), QStringLiteral("all")}
                + (lossless ? QStringList{QStringLiteral("-l")}
                            : QStringList{QStringLiteral("--min"), QStringLiteral("0"), QStringLiteral("--max"),
                                          QStringLiteral("10")})
                + QStringList{png, out});
    if (kind == QLatin1String("jxl"))
        return runTool(QStringLiteral("cjxl"),
                       QStringList{png, out}
                           + (lossless ? QStringList{QStringLiteral("-d"), QStringLiteral("0")}
                                       : QStringList{QStringLiteral("-q"), quality})
                           + (quick ? QStringList{QStringLiteral("-e"), QStringLiteral("1")} : QStringList()));
    return QStringLiteral("no encoder for ") + kind;
}
