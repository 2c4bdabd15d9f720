#include "picture/decoded_picture.h"
#include "picture/gif_decoder.h"
#include "picture/picture_error.h"
#include "picture/picture_holder.h"
#include "picture/png_decoder.h"
#include "hostile_files.h"
#include "picture_support.h"

#include <QBuffer>
#include <QColorSpace>
#include <QColorTransform>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>

#include <cmath>

// The newer kinds of picture through the holder, each made at test time by its format's own tool:
// what comes out is the picture that went in, upright, in sRGB, at 8 bits, its first frame.
namespace {

const QStringList Kinds = {QStringLiteral("png"),  QStringLiteral("webp"), QStringLiteral("tiff"),
                           QStringLiteral("heic"), QStringLiteral("avif"), QStringLiteral("jxl")};

// A smooth picture with some detail, as a photo has.
QImage photoLike(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y,
                             qRgb(40 + x * 160 / width, 60 + y * 150 / height,
                                  int(120 + 60 * std::sin(x / 7.0) * std::cos(y / 5.0))));
    return picture;
}

// Transparent on the left third, half transparent in the middle third, opaque on the right.
QImage partlyTransparent(int width, int height)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int alpha = x < width / 3 ? 0 : x < 2 * width / 3 ? 128 : 255;
            picture.setPixel(x, y, qRgba(200, 60, 40, alpha));
        }
    return picture;
}

// Four blocks of different colours, so that any turn or mirror shows.
QImage quadrants(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    const QRgb colours[] = {qRgb(230, 30, 30), qRgb(30, 200, 40), qRgb(30, 40, 220), qRgb(240, 220, 30)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, colours[(y >= height / 2) * 2 + (x >= width / 2)]);
    return picture;
}

bool eightBits(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB888:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_Grayscale8:
    case QImage::Format_Indexed8:
        return true;
    default:
        return false;
    }
}

class Workbench {
public:
    // Writes the picture as PNG and makes `kind` of it with the format's tool; returns the file.
    QString make(const QImage &picture, const QString &kind, bool lossless,
                 const QString &name = QStringLiteral("picture"))
    {
        const QString png = writePicture(m_dir.filePath(name + QStringLiteral("-source.png")), picture);
        return encode(png, kind, lossless, name);
    }
    QString encode(const QString &png, const QString &kind, bool lossless, const QString &name)
    {
        const QString out = m_dir.filePath(name + QLatin1Char('.') + kind);
        const QString failure = encodePicture(png, out, kind, lossless);
        if (!failure.isEmpty())
            qFatal("%s", qPrintable(failure));
        return out;
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

QImage loaded(const QString &path)
{
    PictureHolder holder;
    holder.load(path);
    return holder.picture().convertToFormat(QImage::Format_ARGB32);
}

// A file in memory that counts the bytes a reader takes from it.
class CountingBuffer : public QBuffer {
public:
    explicit CountingBuffer(QByteArray *data)
        : QBuffer(data)
    {
    }
    qint64 taken = 0;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 got = QBuffer::readData(data, maxSize);
        taken += std::max<qint64>(0, got);
        return got;
    }
};

} // namespace

class TestPictureFormats : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decodesAsMade_data();
    void decodesAsMade();
    void transparencyKept_data();
    void transparencyKept();
    void kindByContentNotName();
    void turnedUpright_data();
    void turnedUpright();
    void jpegXlUpright_data();
    void jpegXlUpright();
    void heifColoursAsLibheifMakesThem_data();
    void heifColoursAsLibheifMakesThem();
    void heifGridAsLibheifMakesIt();
    void deepPicturesToEightBits_data();
    void deepPicturesToEightBits();
    void profileToSrgb_data();
    void profileToSrgb();
    void firstFrameOnly_data();
    void firstFrameOnly();
    void damagedFilesRefused_data();
    void damagedFilesRefused();
    void gifDecoderAgreesWithQt_data();
    void gifDecoderAgreesWithQt();
    void pngDecoderAgreesWithQt_data();
    void pngDecoderAgreesWithQt();
    void pngReadNoFurtherThanItsRows_data();
    void pngReadNoFurtherThanItsRows();
};

void TestPictureFormats::decodesAsMade_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("lossless");
    QTest::addColumn<double>("least");
    for (const QString &kind : Kinds) {
        QTest::addRow("%s lossy", qPrintable(kind)) << kind << false << 32.0;
        if (kind != QLatin1String("heic")) // x265's lossless mode keeps YCbCr rounding
            QTest::addRow("%s lossless", qPrintable(kind)) << kind << true << 99.0;
    }
    QTest::newRow("gif") << QStringLiteral("gif") << true << 30.0;
}

void TestPictureFormats::decodesAsMade()
{
    QFETCH(QString, kind);
    QFETCH(bool, lossless);
    QFETCH(double, least);
    Workbench bench;
    const QImage source = photoLike(97, 61);
    const QImage picture = loaded(bench.make(source, kind, lossless));
    QCOMPARE(picture.size(), source.size());
    QVERIFY2(psnr(picture, source) >= least, qPrintable(QString::number(psnr(picture, source))));
}

void TestPictureFormats::transparencyKept_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : Kinds)
        QTest::newRow(qPrintable(kind)) << kind;
}

void TestPictureFormats::transparencyKept()
{
    QFETCH(QString, kind);
    Workbench bench;
    const QImage source = partlyTransparent(90, 40);
    const QImage picture = loaded(bench.make(source, kind, kind != QLatin1String("heic")));
    QCOMPARE(picture.size(), source.size());
    QVERIFY(picture.hasAlphaChannel());
    // Away from the edges between the thirds, where lossy coding may smear.
    const int y = 20;
    QVERIFY2(qAlpha(picture.pixel(10, y)) <= 8, qPrintable(QString::number(qAlpha(picture.pixel(10, y)))));
    QVERIFY2(qAbs(qAlpha(picture.pixel(45, y)) - 128) <= 10, qPrintable(QString::number(qAlpha(picture.pixel(45, y)))));
    QCOMPARE(qAlpha(picture.pixel(80, y)), 255);
    QVERIFY(qAbs(qRed(picture.pixel(80, y)) - 200) <= 8);
}

void TestPictureFormats::kindByContentNotName()
{
    Workbench bench;
    const QImage source = photoLike(40, 30);
    struct Misnamed {
        QString kind, name;
    };
    const Misnamed files[] = {{QStringLiteral("heic"), QStringLiteral("photo.jpg")},
                              {QStringLiteral("jxl"), QStringLiteral("photo.png")},
                              {QStringLiteral("png"), QStringLiteral("screen.gif")},
                              {QStringLiteral("avif"), QStringLiteral("download.webp")}};
    for (const Misnamed &file : files) {
        const QString made = bench.make(source, file.kind, true, file.kind);
        const QString misnamed = bench.path(file.name);
        QVERIFY(QFile::rename(made, misnamed));
        QCOMPARE(loaded(misnamed).size(), source.size());
    }
    // Text with a picture's name is no picture.
    QFile text(bench.path(QStringLiteral("notes.heic")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("ftypheic, but only in words\n");
    text.close();
    PictureHolder holder;
    QVERIFY_THROWS_EXCEPTION(PictureError, holder.load(text.fileName()));
}

void TestPictureFormats::turnedUpright_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("tool");
    QTest::addColumn<int>("degrees");
    // The tools are given the source picture's path and then the file to make.
    QTest::newRow("TIFF orientation tag 6")
        << "tiff" << QStringList{ImageMagick, "@in", "-orient", "RightTop", "@out"} << 90;
    QTest::newRow("TIFF orientation tag 3")
        << "tiff" << QStringList{ImageMagick, "@in", "-orient", "BottomRight", "@out"} << 180;
    QTest::newRow("HEIF irot, a quarter turn anticlockwise")
        << "avif" << QStringList{"avifenc", "-l", "-s", "10", "--irot", "1", "@in", "@out"} << 270;
    QTest::newRow("HEIF irot, half a turn")
        << "avif" << QStringList{"avifenc", "-l", "-s", "10", "--irot", "2", "@in", "@out"} << 180;
    QTest::newRow("WebP EXIF orientation 6")
        << "webp" << QStringList{"webpmux", "-set", "exif", "@exif6", "@in", "-o", "@out"} << 90;
    QTest::newRow("WebP EXIF orientation 8")
        << "webp" << QStringList{"webpmux", "-set", "exif", "@exif8", "@in", "-o", "@out"} << 270;
}

void TestPictureFormats::turnedUpright()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, tool);
    QFETCH(int, degrees);
    Workbench bench;
    const QImage source = quadrants(48, 32);
    QString in = writePicture(bench.path(QStringLiteral("source.png")), source);
    if (tool.first() == QLatin1String("webpmux"))
        in = bench.encode(in, QStringLiteral("webp"), true, QStringLiteral("plain"));
    // An EXIF block of one entry, the orientation, big-endian, with the prefix phones write.
    for (const int tag : {6, 8}) {
        QFile exif(bench.path(QStringLiteral("exif%1").arg(tag)));
        QVERIFY(exif.open(QIODevice::WriteOnly));
        exif.write(QByteArray("Exif\0\0MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0", 25) + char(tag)
                   + QByteArray(6, '\0'));
    }
    const QString out = bench.path(QStringLiteral("turned.") + kind);
    QStringList arguments;
    for (const QString &word : tool.mid(1))
        arguments << (word == QLatin1String("@in")        ? in
                      : word == QLatin1String("@out")     ? out
                      : word.startsWith(QLatin1Char('@')) ? bench.path(word.mid(1))
                                                          : word);
    const QString failure = runTool(tool.first(), arguments);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    const QImage expected = source.transformed(QTransform().rotate(degrees)).convertToFormat(QImage::Format_ARGB32);
    const QImage picture = loaded(out);
    QCOMPARE(picture.size(), expected.size());
    QVERIFY2(psnr(picture, expected) > 40, qPrintable(QString::number(psnr(picture, expected))));
}

void TestPictureFormats::jpegXlUpright_data()
{
    // cjxl keeps a JPEG's EXIF orientation as the JPEG XL picture's own; each then looks like the
    // JPEG turned upright. The rectangle shows a missing quarter turn in its size.
    QTest::addColumn<QString>("jpeg");
    for (const char *name : {"hopper_orientation_2.jpg", "hopper_orientation_3.jpg", "hopper_orientation_5.jpg",
                             "hopper_orientation_6.jpg", "hopper_orientation_7.jpg", "hopper_orientation_8.jpg",
                             "orientation_rectangle.jpg"})
        QTest::newRow(name) << testData(QStringLiteral("images/pillow-misc/") + QLatin1String(name));
}

void TestPictureFormats::jpegXlUpright()
{
    QFETCH(QString, jpeg);
    Workbench bench;
    const QString jxl = bench.path(QStringLiteral("turned.jxl"));
    const QString failure = runTool(QStringLiteral("cjxl"), {jpeg, jxl});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QImage expected = loaded(jpeg);
    const QImage picture = loaded(jxl);
    QCOMPARE(picture.size(), expected.size());
    QVERIFY2(psnr(picture, expected) > 40, qPrintable(QString::number(psnr(picture, expected))));
}

// The same file as libheif's own tool turns it into RGB, in a process of its own: there libheif
// decodes with its built-in codecs, whereas in this process Pellavo's HEVC and AV1 decoders are
// registered and would answer every request, by name too. The reference for Pellavo's decoders and
// its conversion of their planes, which must honour the layout, depth, matrix and range the file
// names. Deep pictures come as 16-bit PNG and are rounded to 8 bits once, here.
QImage libheifRgb(const QString &path)
{
    QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("reference.png"));
    const QString failure = runTool(QStringLiteral("heif-convert"), {path, png});
    if (!failure.isEmpty()) {
        qWarning("%s", qPrintable(failure));
        return {};
    }
    return QImage(png).convertToFormat(QImage::Format_ARGB32);
}

// The largest difference of one channel between two pictures of the same size, colours weighed by
// their opacity (what a transparent pixel's colour is does not matter).
int worstStep(const QImage &picture, const QImage &expected)
{
    const QImage ours = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage theirs = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int worst = 0;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) {
            const QRgb a = ours.pixel(x, y), b = theirs.pixel(x, y);
            worst = std::max({worst, qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b)),
                              qAbs(qAlpha(a) - qAlpha(b))});
        }
    return worst;
}

void TestPictureFormats::heifColoursAsLibheifMakesThem_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("tool");
    QTest::addColumn<bool>("transparent");
    QTest::addColumn<QImage::Format>("sourceFormat");
    const QStringList avif{"avifenc", "-s", "10", "--min", "0", "--max", "20"};
    QTest::newRow("AVIF 4:2:0") << "avif" << avif + QStringList{"-y", "420", "@in", "@out"} << false
                                << QImage::Format_RGB32;
    QTest::newRow("AVIF 4:2:2") << "avif" << avif + QStringList{"-y", "422", "@in", "@out"} << false
                                << QImage::Format_RGB32;
    QTest::newRow("AVIF 4:4:4") << "avif" << avif + QStringList{"-y", "444", "@in", "@out"} << false
                                << QImage::Format_RGB32;
    QTest::newRow("AVIF grey") << "avif" << avif + QStringList{"-y", "400", "@in", "@out"} << false
                               << QImage::Format_RGB32;
    QTest::newRow("AVIF 10 bits") << "avif" << avif + QStringList{"-d", "10", "@in", "@out"} << false
                                  << QImage::Format_RGB32;
    QTest::newRow("AVIF 12 bits, 4:4:4") << "avif" << avif + QStringList{"-d", "12", "-y", "444", "@in", "@out"}
                                         << false << QImage::Format_RGB32;
    QTest::newRow("AVIF limited range") << "avif" << avif + QStringList{"-r", "limited", "@in", "@out"} << false
                                        << QImage::Format_RGB32;
    QTest::newRow("AVIF BT.709 matrix") << "avif" << avif + QStringList{"--cicp", "1/13/1", "@in", "@out"} << false
                                        << QImage::Format_RGB32;
    // sRGB's primaries, so that no conversion between colour spaces follows the one tested here.
    QTest::newRow("AVIF BT.2020 matrix") << "avif" << avif + QStringList{"--cicp", "1/13/9", "@in", "@out"} << false
                                         << QImage::Format_RGB32;
    QTest::newRow("AVIF lossless, RGB") << "avif" << QStringList{"avifenc", "-s", "10", "-l", "@in", "@out"} << false
                                        << QImage::Format_RGB32;
    QTest::newRow("AVIF odd size, transparent")
        << "avif" << avif + QStringList{"@in", "@out"} << true << QImage::Format_RGB32;
    QTest::newRow("HEIC 4:2:0") << "heic" << QStringList{"heif-enc", "-q", "90", "@in", "-o", "@out"} << false
                                << QImage::Format_RGB32;
    QTest::newRow("HEIC 4:4:4") << "heic"
                                << QStringList{"heif-enc", "-q", "90", "-p", "chroma=444", "@in", "-o", "@out"} << false
                                << QImage::Format_RGB32;
    QTest::newRow("HEIC limited range, BT.709")
        << "heic"
        << QStringList{"heif-enc", "-q", "90", "--matrix_coefficients=1", "--full_range_flag=0", "@in", "-o", "@out"}
        << false << QImage::Format_RGB32;
    QTest::newRow("HEIC 4:2:2") << "heic"
                                << QStringList{"heif-enc", "-q", "90", "-p", "chroma=422", "@in", "-o", "@out"} << false
                                << QImage::Format_RGB32;
    // heif-enc makes deeper HEICs from 16-bit sources only, and monochrome ones from grey sources.
    QTest::newRow("HEIC 10 bits") << "heic" << QStringList{"heif-enc", "-q", "90", "-b", "10", "@in", "-o", "@out"}
                                  << false << QImage::Format_RGBX64;
    QTest::newRow("HEIC grey") << "heic" << QStringList{"heif-enc", "-q", "90", "@in", "-o", "@out"} << false
                               << QImage::Format_Grayscale8;
    QTest::newRow("HEIC transparent") << "heic" << QStringList{"heif-enc", "-q", "90", "@in", "-o", "@out"} << true
                                      << QImage::Format_RGB32;
}

void TestPictureFormats::heifColoursAsLibheifMakesThem()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, tool);
    QFETCH(bool, transparent);
    QFETCH(QImage::Format, sourceFormat);
    Workbench bench;
    // Odd sides, so that the last column and row of half-size chroma are read as well.
    QImage source = photoLike(97, 61).convertToFormat(sourceFormat);
    if (transparent) {
        source = source.convertToFormat(QImage::Format_ARGB32);
        const QImage alpha = partlyTransparent(97, 61);
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x)
                source.setPixel(x, y, (source.pixel(x, y) & 0xffffff) | (alpha.pixel(x, y) & 0xff000000));
    }
    const QString in = writePicture(bench.path(QStringLiteral("source.png")), source);
    const QString out = bench.path(QStringLiteral("coded.") + kind);
    QStringList arguments;
    for (const QString &word : tool.mid(1))
        arguments << (word == QLatin1String("@in") ? in : word == QLatin1String("@out") ? out : word);
    const QString failure = runTool(tool.first(), arguments);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    const QImage expected = libheifRgb(out);
    QVERIFY(!expected.isNull());
    PictureHolder holder;
    holder.load(out);
    QCOMPARE(holder.picture().hasAlphaChannel(), transparent);
    const QImage picture = holder.picture().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(picture.size(), expected.size());
    const double db = psnr(picture, expected);
    // A wrong sample anywhere shows as a difference of many steps in a few pixels, which the PSNR of
    // the whole picture hardly feels: every pixel is compared too. 8-bit planes come out as libheif
    // makes them, give or take rounding; deeper samples are turned into RGB at their own precision
    // here and rounded once, a step or two away from libheif's colours.
    const bool deep = sourceFormat == QImage::Format_RGBX64;
    QVERIFY2(db >= (deep ? 45 : 50), qPrintable(QString::number(db)));
    const int worst = worstStep(picture, expected);
    QVERIFY2(worst <= (deep ? 2 : 1), qPrintable(QString::number(worst)));
}

// Tiles are decoded several at once, each by a codec of its own, and put together by libheif.
void TestPictureFormats::heifGridAsLibheifMakesIt()
{
    const QString path = testData(QStringLiteral("images/pellavo-formats/grid.heic"));
    const QImage expected = libheifRgb(path);
    QVERIFY(!expected.isNull());
    const QImage picture = loaded(path);
    QCOMPARE(picture.size(), QSize(120, 100));
    QCOMPARE(expected.size(), picture.size());
    const int worst = worstStep(picture, expected);
    QVERIFY2(worst <= 1, qPrintable(QString::number(worst)));
}

void TestPictureFormats::deepPicturesToEightBits_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("lossless");
    QTest::newRow("PNG, 16 bits") << "png" << true;
    QTest::newRow("TIFF, 16 bits") << "tiff" << true;
    QTest::newRow("JPEG XL, 16 bits") << "jxl" << true;
    QTest::newRow("AVIF, 10 bits") << "avif" << false;
    QTest::newRow("HEIC, 10 bits") << "heic" << false;
}

void TestPictureFormats::deepPicturesToEightBits()
{
    QFETCH(QString, kind);
    QFETCH(bool, lossless);
    Workbench bench;
    // Values between the 8-bit steps, so that a reader keeping 16 bits would show.
    QImage deep(64, 48, QImage::Format_RGBX64);
    for (int y = 0; y < deep.height(); ++y)
        for (int x = 0; x < deep.width(); ++x)
            deep.setPixelColor(
                x, y,
                QColor::fromRgba64(QRgba64::fromRgba64(quint16(x * 1000 + 77), quint16(y * 1300 + 33), 40000, 65535)));
    PictureHolder holder;
    holder.load(bench.make(deep, kind, lossless));
    QVERIFY2(eightBits(holder.picture().format()), qPrintable(QString::number(holder.picture().format())));
    const QImage picture = holder.picture();
    QCOMPARE(picture.size(), deep.size());
    const double db = psnr(picture, deep.convertToFormat(QImage::Format_RGB32));
    QVERIFY2(db >= (lossless ? 50 : 35), qPrintable(QString::number(db)));
}

void TestPictureFormats::profileToSrgb_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("lossless");
    for (const QString &kind : Kinds)
        QTest::newRow(qPrintable(kind)) << kind << (kind != QLatin1String("heic"));
    // Lossy JPEG XL keeps no profile of its own: libjxl is asked for sRGB.
    QTest::newRow("jxl lossy") << "jxl" << false;
}

void TestPictureFormats::profileToSrgb()
{
    QFETCH(QString, kind);
    QFETCH(bool, lossless);
    Workbench bench;
    // Linear light is far from sRGB's curve: a reader that ignored the profile would show it dark.
    const QColor stored(64, 128, 32);
    QImage source(40, 30, QImage::Format_RGB32);
    source.fill(stored);
    source.setColorSpace(QColorSpace(QColorSpace::SRgbLinear));
    const QColor expected =
        QColorSpace(QColorSpace::SRgbLinear).transformationToColorSpace(QColorSpace(QColorSpace::SRgb)).map(stored);
    QVERIFY(qAbs(expected.green() - stored.green()) > 40);

    const QImage picture = loaded(bench.make(source, kind, lossless));
    const QColor seen = picture.pixelColor(20, 15);
    const auto near = [](int a, int b) { return qAbs(a - b) <= 8; };
    QVERIFY2(near(seen.red(), expected.red()) && near(seen.green(), expected.green())
                 && near(seen.blue(), expected.blue()),
             qPrintable(seen.name() + QStringLiteral(" instead of ") + expected.name()));
}

void TestPictureFormats::firstFrameOnly_data()
{
    QTest::addColumn<QStringList>("tool");
    QTest::addColumn<QString>("out");
    QTest::newRow("TIFF pages") << QStringList{ImageMagick, "@red", "@blue", "@out"} << "pages.tiff";
    QTest::newRow("animated GIF") << QStringList{ImageMagick, "-delay", "10", "@red", "@blue", "@out"} << "moving.gif";
    QTest::newRow("animated WebP") << QStringList{"img2webp", "-lossless", "@red", "@blue", "-o", "@out"}
                                   << "moving.webp";
    QTest::newRow("animated JPEG XL") << QStringList{"cjxl", "@moving.gif", "@out"} << "moving.jxl";
}

void TestPictureFormats::firstFrameOnly()
{
    QFETCH(QStringList, tool);
    QFETCH(QString, out);
    Workbench bench;
    writePicture(bench.path(QStringLiteral("red.png")), solidPicture(40, 30, QColor(220, 20, 20)));
    writePicture(bench.path(QStringLiteral("blue.png")), solidPicture(40, 30, QColor(20, 20, 220)));
    // The animated GIF that cjxl turns into an animation of its own.
    QVERIFY(runTool(QString::fromLatin1(ImageMagick),
                    {QStringLiteral("-delay"), QStringLiteral("10"), bench.path(QStringLiteral("red.png")),
                     bench.path(QStringLiteral("blue.png")), bench.path(QStringLiteral("moving.gif"))})
                .isEmpty());
    QStringList arguments;
    for (const QString &word : tool.mid(1))
        arguments << (word == QLatin1String("@out")       ? bench.path(out)
                      : word == QLatin1String("@red")     ? bench.path(QStringLiteral("red.png"))
                      : word == QLatin1String("@blue")    ? bench.path(QStringLiteral("blue.png"))
                      : word.startsWith(QLatin1Char('@')) ? bench.path(word.mid(1))
                                                          : word);
    const QString failure = runTool(tool.first(), arguments);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QColor seen = loaded(bench.path(out)).pixelColor(20, 15);
    QVERIFY2(seen.red() > 180 && seen.blue() < 60, qPrintable(seen.name()));
}

void TestPictureFormats::damagedFilesRefused_data()
{
    QTest::addColumn<QString>("file");
    for (const char *name : {"cut-photo.png", "cut-photo.webp", "cut-photo.tif", "cut-photo.heic", "cut-photo.avif",
                             "cut-photo.jxl", "flipped-photo.png", "flipped-photo.tif", "flipped-photo.jxl", "huge.png",
                             "huge.webp", "huge.tif", "huge.gif", "huge-photo.heic", "huge-photo.avif"})
        QTest::newRow(name) << testData(QStringLiteral("images/pellavo-formats/") + QLatin1String(name));
}

void TestPictureFormats::damagedFilesRefused()
{
    QFETCH(QString, file);
    PictureHolder holder;
    holder.load(testData(QStringLiteral("images/pellavo-formats/photo.png")));
    QVERIFY_THROWS_EXCEPTION(PictureError, holder.load(file));
    // The picture held before stays.
    QCOMPARE(holder.size(), QSize(96, 64));
    QCOMPARE(holder.picture().size(), QSize(96, 64));
}

void TestPictureFormats::gifDecoderAgreesWithQt_data()
{
    // The holder falls back to Qt's reader when the GIF decoder refuses a file, which would hide a
    // fault of the decoder's own: these go to the decoder alone. Code tables that fill up, with and
    // without a clear, every code size, interlacing, frames beside and past the screen.
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("decoded");
    for (const char *name :
         {"255-codes.gif", "4095-codes.gif", "4095-codes-clear.gif", "double-clears.gif", "depth1.gif", "depth2.gif",
          "depth5.gif", "depth8.gif", "extra-pixels.gif", "image-inside-bg.gif", "image-outside-bg.gif",
          "image-overlap-bg.gif", "animation.gif", "interlace.gif"})
        QTest::newRow(name) << testData(QStringLiteral("images/gdk-pixbuf/test-images/gif-test-suite/")
                                        + QLatin1String(name))
                            << true;
    QTest::newRow("transparent") << testData(QStringLiteral("images/pellavo-formats/alpha.gif")) << true;
    // An LZW code size of 11, beyond the 8 GIF allows: the decoder refuses it and the holder shows it
    // through Qt's reader, as browsers show it.
    QTest::newRow("max-codes.gif") << testData(
        QStringLiteral("images/gdk-pixbuf/test-images/gif-test-suite/max-codes.gif"))
                                   << false;
}

void TestPictureFormats::gifDecoderAgreesWithQt()
{
    QFETCH(QString, file);
    QFETCH(bool, decoded);
    QVERIFY2(QFile::exists(file), qPrintable(file));
    // Premultiplied, every transparent pixel is the same whatever colour a decoder gives it.
    const QImage qt = QImageReader(file).read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    if (!decoded) {
        QVERIFY_THROWS_EXCEPTION(PictureError, decodeGif(in));
        QCOMPARE(loaded(file).convertToFormat(QImage::Format_ARGB32_Premultiplied), qt);
        return;
    }
    const QImage ours = decodeGif(in).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(ours.size(), qt.size());
    QCOMPARE(ours, qt);
}

namespace {

quint32 pngCrc(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The PNG with a chunk (its type and data) put right after the header chunk.
QByteArray withChunk(const QByteArray &png, const QByteArray &chunk)
{
    QByteArray length(4, '\0');
    qToBigEndian(quint32(chunk.size() - 4), length.data());
    QByteArray crc(4, '\0');
    qToBigEndian(pngCrc(chunk), crc.data());
    const qsizetype afterHeader = 8 + 12 + 13;
    return png.left(afterHeader) + length + chunk + crc + png.mid(afterHeader);
}

QByteArray bigEndian(std::initializer_list<quint32> values)
{
    QByteArray bytes;
    for (const quint32 value : values) {
        QByteArray word(4, '\0');
        qToBigEndian(value, word.data());
        bytes += word;
    }
    return bytes;
}

// In straight alpha, as PNG stores it, with every transparent pixel the same: Qt's reader gives a
// transparent grey as black, libpng keeps its grey, and neither shows. The pixels alone: a colour
// space is compared on its own.
QImage straight(const QImage &picture)
{
    QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    argb.setColorSpace(QColorSpace());
    for (int y = 0; y < argb.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(row[x]) == 0)
                row[x] = 0;
    }
    return argb;
}

} // namespace

void TestPictureFormats::pngDecoderAgreesWithQt_data()
{
    // Every colour type and bit depth ImageMagick writes, interlaced and not, at odd sizes; the
    // chunks that decide the colour space. Qt's reader builds a colour space of its own from a gamma
    // or a profile, which the decoder leaves to the colour stage: the pixels agree all the same.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<bool>("sameSpace");
    const QStringList photo = {QStringLiteral("@photo")};
    const QStringList alpha = {QStringLiteral("@alpha")};
    const QStringList grey = {QStringLiteral("-colorspace"), QStringLiteral("Gray")};
    const QStringList interlaced = {QStringLiteral("-interlace"), QStringLiteral("PNG")};
    const auto define = [](const char *what) { return QStringList{QStringLiteral("-define"), QLatin1String(what)}; };
    const auto bits = [&](int depth) {
        return define("png:color-type=0") + define(qPrintable(QStringLiteral("png:bit-depth=%1").arg(depth)));
    };
    const QList<QByteArray> none;
    const QByteArray srgb = QByteArray("sRGB") + char(0);
    const QByteArray gamma = "gAMA" + bigEndian({45455});
    const QByteArray primaries = "cHRM" + bigEndian({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000});
    QTest::newRow("RGB") << photo + QStringList{"PNG24:@out"} << none << true;
    QTest::newRow("RGB, interlaced") << photo + interlaced + QStringList{"PNG24:@out"} << none << true;
    QTest::newRow("RGBA") << alpha + QStringList{"PNG32:@out"} << none << true;
    QTest::newRow("RGBA, interlaced") << alpha + interlaced + QStringList{"PNG32:@out"} << none << true;
    QTest::newRow("RGB, transparent colour") << alpha + QStringList{"-channel", "A", "-threshold", "50%", "+channel"}
                                                    + define("png:color-type=2") + QStringList{"PNG24:@out"}
                                             << none << true;
    QTest::newRow("palette") << photo + QStringList{"-colors", "200", "PNG8:@out"} << none << true;
    QTest::newRow("palette, transparent") << alpha + QStringList{"PNG8:@out"} << none << true;
    QTest::newRow("palette, 2 bits") << photo + QStringList{"-colors", "4"} + define("png:bit-depth=2")
                                            + QStringList{"PNG8:@out"}
                                     << none << true;
    QTest::newRow("grey") << photo + grey + bits(8) + QStringList{"@out"} << none << true;
    for (const int depth : {1, 2, 4})
        QTest::addRow("grey, %d bits", depth) << photo + grey + bits(depth) + QStringList{"@out"} << none << true;
    QTest::newRow("grey, 4 bits, interlaced")
        << photo + grey + bits(4) + interlaced + QStringList{"@out"} << none << true;
    QTest::newRow("grey and alpha") << alpha + grey + define("png:color-type=4") + QStringList{"@out"} << none << true;
    QTest::newRow("grey, transparent colour")
        << alpha + QStringList{"-channel", "A", "-threshold", "50%", "+channel"} + grey + bits(8) + QStringList{"@out"}
        << none << true;
    QTest::newRow("sRGB") << photo + QStringList{"PNG24:@out"} << QList<QByteArray>{srgb} << true;
    QTest::newRow("sRGB and gamma") << photo + QStringList{"PNG24:@out"} << QList<QByteArray>{srgb, gamma} << true;
    QTest::newRow("primaries alone") << photo + QStringList{"PNG24:@out"} << QList<QByteArray>{primaries} << true;
    QTest::newRow("gamma") << photo + QStringList{"PNG24:@out"} << QList<QByteArray>{gamma} << false;
    QTest::newRow("gamma and primaries") << photo + QStringList{"PNG24:@out"} << QList<QByteArray>{gamma, primaries}
                                         << false;
    QTest::newRow("16 bits") << photo + QStringList{"PNG48:@out"} << none << true;
    QTest::newRow("16 bits, alpha") << alpha + QStringList{"PNG64:@out"} << none << true;
    QTest::newRow("16 bits, interlaced") << photo + interlaced + QStringList{"PNG48:@out"} << none << true;
    QTest::newRow("grey, 16 bits") << photo + grey + bits(16) + QStringList{"@out"} << none << true;
    QTest::newRow("profile") << QStringList{"@linear"} << none << false;
}

void TestPictureFormats::pngDecoderAgreesWithQt()
{
    QFETCH(QStringList, arguments);
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(bool, sameSpace);
    Workbench bench;
    QImage photo = photoLike(37, 23);
    QImage alpha = partlyTransparent(31, 19);
    for (int y = 0; y < alpha.height(); ++y)
        alpha.setPixel(y, y, qRgba(y * 12, 255 - y * 9, 90, 200));
    writePicture(bench.path(QStringLiteral("photo.png")), photo);
    writePicture(bench.path(QStringLiteral("alpha.png")), alpha);
    photo.setColorSpace(QColorSpace(QColorSpace::SRgbLinear));
    writePicture(bench.path(QStringLiteral("linear.png")), photo);

    QString path = bench.path(QStringLiteral("made.png"));
    if (arguments == QStringList{QStringLiteral("@linear")}) {
        path = bench.path(QStringLiteral("linear.png"));
    } else {
        // ImageMagick's own gamma and primaries are left out, so that each row has the chunks it names.
        QStringList made;
        for (const QString &word : arguments)
            made << (word == QLatin1String("@photo")   ? bench.path(QStringLiteral("photo.png"))
                     : word == QLatin1String("@alpha") ? bench.path(QStringLiteral("alpha.png"))
                                                       : QString(word).replace(QLatin1String("@out"), path));
        made.insert(made.size() - 1, QStringLiteral("-define"));
        made.insert(made.size() - 1, QStringLiteral("png:exclude-chunks=gAMA,cHRM,sRGB,iCCP,bKGD"));
        const QString failure = runTool(QString::fromLatin1(ImageMagick), made);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray png = file.readAll();
        file.close();
        for (const QByteArray &chunk : chunks)
            png = withChunk(png, chunk);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(png);
    }

    const QImage qt = QImageReader(path).read();
    QVERIFY(!qt.isNull());
    QFile in(path);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QImage ours = decodePng(in);
    QCOMPARE(straight(ours), straight(qt));
    if (sameSpace)
        QCOMPARE(ours.colorSpace(), qt.colorSpace());
    // Gamma 1/2.2, with sRGB's chromaticities or none, counts as sRGB: those pictures show their own
    // pixels. A real profile is converted by the colour stage, within a step of what Qt makes of it.
    if (!qt.colorSpace().isValid() || arguments != QStringList{QStringLiteral("@linear")}) {
        QCOMPARE(straight(loaded(path)), straight(displayReady(qt)));
        return;
    }
    const QImage held = straight(loaded(path));
    const QImage theirs = straight(displayReady(qt.convertedToColorSpace(QColorSpace(QColorSpace::SRgb))));
    QCOMPARE(held.size(), theirs.size());
    int worst = 0;
    for (int y = 0; y < held.height(); ++y)
        for (int x = 0; x < held.width(); ++x) {
            const QRgb a = held.pixel(x, y), b = theirs.pixel(x, y);
            worst = std::max({worst, qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))});
        }
    QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
}

// The data of a PNG can go on after the last row; inflating gigabytes of it only to check it would
// take seconds. The picture is whole all the same, at any depth and with its colours described.
void TestPictureFormats::pngReadNoFurtherThanItsRows_data()
{
    QTest::addColumn<QByteArray>("file");
    // The last pixel as shown; an invalid colour where the colour stage makes it another.
    QTest::addColumn<QColor>("last");
    QTest::newRow("8 bits") << pngWithDataAfterRows(64, 1024) << QColor(252, 252, 128);
    QTest::newRow("16 bits") << pngWithDataAfterRows(64, 1024, 16) << QColor(252, 252, 128);
    QTest::newRow("a gamma of its own") << pngWithDataAfterRows(64, 1024, 8, "gAMA", QByteArray("\0\0\xc3\x50", 4))
                                        << QColor();
    QTest::newRow("HDR, 16 bits") << pngWithDataAfterRows(64, 1024, 16, "cICP", QByteArray("\x09\x10\x00\x01", 4))
                                  << QColor();
}

void TestPictureFormats::pngReadNoFurtherThanItsRows()
{
    QFETCH(QByteArray, file);
    QFETCH(QColor, last);
    QVERIFY(file.size() > (1 << 20));
    CountingBuffer device(&file);
    QVERIFY(device.open(QIODevice::ReadOnly));
    PictureHolder holder;
    holder.load(device);
    QCOMPARE(holder.size(), QSize(64, 64));
    if (last.isValid())
        QCOMPARE(holder.picture().pixelColor(63, 63), last);
    // The rows take about 24 KB of it at most; the decoder reads ahead a quarter of a megabyte.
    QVERIFY2(device.taken < file.size() / 2, qPrintable(QString::number(device.taken)));
}

QTEST_GUILESS_MAIN(TestPictureFormats)
#include "tst_picture_formats.moc"
