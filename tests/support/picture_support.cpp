/*
 * Supplies the picture tests with files, external encoders, a quality measure and a reference
 * scaler. Helpers that write files stop the program on failure, while runTool and encodePicture
 * return a message that is empty on success, leaving the decision to the caller. referenceLanczos
 * scales in floating point in two passes, so that psnr can measure another scaler's result against
 * it. bitmapFile assembles a BMP byte by byte from its arguments without checking that they agree,
 * which also allows unusual headers.
 */
#include "picture_support.h"

#include <QFile>
#include <QProcess>

#include <QtEndian>

#include <cmath>
#include <utility>
#include <vector>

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

// Compares colour without alpha, as both pictures become RGB32. The loops follow the first
// picture's size, so the second must be at least as large.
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
    // Equal pictures have no error to divide by and get 99. A difference of 1 in each channel
    // gives a mean of 1 and about 48.1 dB.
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
    // A timeout, a crash and a non-zero exit code share one path. After a timeout the tool is
    // still running, so it is killed and awaited before its output is read.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        return program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(" failed: ")
               + QString::fromLocal8Bit(process.readAll());
    }
    return QString();
}

// Chooses the tool by kind. PNG, TIFF and GIF ignore the lossless flag; JPEG XL alone heeds quick,
// which selects its fastest effort.
QString encodePicture(const QString &png, const QString &out, const QString &kind, bool lossless, bool quick)
{
    const QString quality = QStringLiteral("95");
    // QFile::copy does not overwrite, so an existing target counts as a failure.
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

QImage referenceLanczos(const QImage &source, QSize size)
{
    const QImage in = source.convertToFormat(QImage::Format_RGB32);
    // The Lanczos window with three lobes: 1 at the centre, 0 from a distance of 3 on, and
    // negative in between, about -0.135 at 1.5. The check near zero avoids dividing 0 by 0.
    const auto kernel = [](double x) {
        x = std::abs(x);
        if (x < 1e-12)
            return 1.0;
        if (x >= 3)
            return 0.0;
        const double px = M_PI * x;
        return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
    };
    using Weights = std::vector<std::vector<std::pair<int, double>>>;
    // Lists, for each target pixel along one axis, the source pixels it draws on and their
    // weights.
    const auto axis = [&](int from, int to) {
        const double scale = double(to) / from;
        // When shrinking, the kernel widens to cover the source pixels that merge into one. From
        // 100 to 50 pixels the stretch is 2, so each target pixel reaches 6 source pixels to
        // either side; when enlarging it stays at 3.
        const double stretch = scale < 1 ? 1 / scale : 1;
        auto weights = Weights(size_t(to));
        for (int j = 0; j < to; ++j) {
            // Pixel centres lie at half positions: target pixel 0 of that example is centred at
            // 0.5 / 0.5 = 1.0 in the source.
            const double centre = (j + 0.5) / scale;
            double sum = 0;
            for (int i = std::max(0, int(centre - 3 * stretch) - 1); i < std::min(from, int(centre + 3 * stretch) + 2);
                 ++i) {
                const double w = kernel((i + 0.5 - centre) / stretch);
                if (w != 0) {
                    weights[j].emplace_back(i, w);
                    sum += w;
                }
            }
            // Dividing by the sum makes the weights add up to 1, also at the edges where part of
            // the kernel falls outside, so a flat colour stays flat.
            for (auto &[i, w] : weights[j])
                w /= sum;
        }
        return weights;
    };
    const Weights across = axis(in.width(), size.width());
    const Weights down = axis(in.height(), size.height());
    // The first pass narrows or widens the rows only, so this holds the target's width and the
    // source's height, three channels per pixel. It starts at zero because the pass adds into it.
    std::vector<double> wide(size_t(size.width()) * in.height() * 3);
    for (int y = 0; y < in.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(in.constScanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            double *out = &wide[(size_t(y) * size.width() + x) * 3];
            for (const auto &[i, w] : across[x]) {
                out[0] += w * qRed(row[i]);
                out[1] += w * qGreen(row[i]);
                out[2] += w * qBlue(row[i]);
            }
        }
    }
    QImage result(size, QImage::Format_RGB32);
    // Negative weights can push a sum below 0 or above 255. Rounding waits until here, so the
    // first pass loses no precision.
    const auto level = [](double v) { return int(std::clamp(std::lround(v), 0L, 255L)); };
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            double sum[3] = {0, 0, 0};
            for (const auto &[i, w] : down[y])
                for (int c = 0; c < 3; ++c)
                    sum[c] += w * wide[(size_t(i) * size.width() + x) * 3 + c];
            result.setPixel(x, y, qRgb(level(sum[0]), level(sum[1]), level(sum[2])));
        }
    }
    return result;
}

void put16(QByteArray &d, int at, quint16 v) { qToLittleEndian(v, d.data() + at); }

void put32(QByteArray &d, int at, quint32 v) { qToLittleEndian(v, d.data() + at); }

QByteArray bitmapFile(qint32 width, qint32 height, int bits, quint32 compression, const QByteArray &pixels,
                      int paletteLength)
{
    // A negative paletteLength means the full palette for the depth: 8 bits give 256 entries and
    // pixels at 14 + 40 + 1024 = 1078, while 24 bits give none and pixels at 54.
    const int paletteEntries = paletteLength >= 0 ? paletteLength : bits <= 8 ? 1 << bits : 0;
    const int offset = 14 + 40 + paletteEntries * 4;
    QByteArray d(offset, '\0');
    d[0] = 'B';
    d[1] = 'M';
    put32(d, 2, quint32(offset + pixels.size()));
    put32(d, 10, quint32(offset));
    put32(d, 14, 40);
    put32(d, 18, quint32(width));
    // The cast keeps the bits of a negative number, so a height of -2 is stored as such and marks
    // rows that run from the top down.
    put32(d, 22, quint32(height));
    put16(d, 26, 1);
    put16(d, 28, quint16(bits));
    put32(d, 30, compression);
    put32(d, 34, compression == 0 ? 0 : quint32(pixels.size()));
    // Left at zero, the colour count means the full palette for the depth, so it is written just
    // for an explicit length.
    if (paletteLength >= 0)
        put32(d, 46, quint32(paletteLength));
    for (int i = 0; i < paletteEntries; ++i) {
        // A single entry is white, which avoids dividing by zero. Four entries give 0, 85, 170 and
        // 255.
        const char grey = char(paletteEntries == 1 ? 255 : i * 255 / (paletteEntries - 1));
        d[54 + i * 4] = grey;
        d[54 + i * 4 + 1] = grey;
        d[54 + i * 4 + 2] = grey;
    }
    // The pixels are appended as given, so the caller must supply any row padding.
    return d + pixels;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray d;
    for (int v : values)
        d.append(char(v));
    return d;
}

QString writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    // The marker text keeps a file that cannot be opened apart from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}
