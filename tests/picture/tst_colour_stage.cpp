#include "base/color_value.h"
#include "picture/canvas.h"
#include "picture/colour_description.h"
#include "picture/colour_stage.h"
#include "picture/hdr_tone_map.h"
#include "picture/jpeg_decoder.h"
#include "picture/jpeg_scaler.h"
#include "picture/lanczos.h"
#include "picture/picture_holder.h"
#include "picture/picture_formats.h"
#include "picture_support.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QTemporaryFile>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <functional>

#include <lcms2.h>

#include <unistd.h>
#include <zlib.h>

// Pictures tagged as cameras, raw converters and editors tag them, against the same pictures made
// sRGB by ImageMagick with Little CMS; the untagged and sRGB path untouched; damaged profiles; HDR.
namespace {

QString colourData(const QString &name) { return testData(QStringLiteral("images/pellavo-colour/") + name); }

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

PictureHolder &loadedBytes(PictureHolder &holder, const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    holder.load(buffer);
    return holder;
}

// The pixels as stored, whatever the file says of their colours.
QImage storedPixels(const QString &path)
{
    QImage picture = QImageReader(path).read();
    picture.setColorSpace(QColorSpace());
    return picture.convertToFormat(QImage::Format_RGB32);
}

// The pixels alone, as RGB32, without the colour space they are tagged with.
QImage opaque(const QImage &picture)
{
    QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    pixels.setColorSpace(QColorSpace());
    return pixels;
}

// The bytes of a JPEG with a profile put into APP2 segments right after its start, as cameras do.
QByteArray withProfile(const QByteArray &jpeg, const QByteArray &icc)
{
    QByteArray segment("\xFF\xE2", 2);
    const int length = 2 + 14 + int(icc.size());
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += QByteArray("ICC_PROFILE\0", 12);
    segment += char(1);
    segment += char(1);
    segment += icc;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// A PNG's chunk with its length and checksum.
QByteArray pngChunk(const QByteArray &kind, const QByteArray &body)
{
    QByteArray length(4, '\0'), crc(4, '\0');
    qToBigEndian<quint32>(quint32(body.size()), length.data());
    QByteArray all = kind + body;
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef *>(all.constData()), uInt(all.size()))),
                          crc.data());
    return length + all + crc;
}

// A PNG of the given colour type and depth whose rows are `pixels` as stored (each row's filter byte
// added here), with `chunks` put before its pixel data.
QByteArray pngFile(int width, int height, int colourType, int depth, const QByteArray &pixels,
                   const QByteArray &chunks = QByteArray())
{
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(width), header.data());
    qToBigEndian<quint32>(quint32(height), header.data() + 4);
    header[8] = char(depth);
    header[9] = char(colourType);
    const qsizetype rowBytes = pixels.size() / height;
    QByteArray filtered;
    for (int y = 0; y < height; ++y)
        filtered += '\0' + pixels.mid(y * rowBytes, rowBytes);
    QByteArray packed = qCompress(filtered);
    packed.remove(0, 4); // Qt's own length before the zlib stream
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + chunks + pngChunk("IDAT", packed)
           + pngChunk("IEND", QByteArray());
}

// An iCCP chunk holding a profile.
QByteArray iccChunk(const QByteArray &icc)
{
    QByteArray packed = qCompress(icc);
    packed.remove(0, 4);
    return pngChunk("iCCP", QByteArray("grey\0\0", 6) + packed);
}

// Standard error while `work` runs, so that what the colour stage says can be read.
template <typename Work> QByteArray standardErrorOf(const Work &work)
{
    QTemporaryFile capture;
    if (!capture.open())
        qFatal("no temporary file");
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(capture.handle(), 2);
    work();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    capture.seek(0);
    return capture.readAll();
}

// A profile's bytes as Little CMS writes them.
QByteArray bytesOf(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// A table-based input profile (A2B0 only: a grid of 17 points a side, 9 for four inputs, between
// curves that change nothing) from `channels` inputs in `space` to Lab, each grid point the Lab of the
// sRGB colour `colour` gives for it; small enough for one APP2 segment.
QByteArray tableProfile(cmsColorSpaceSignature space, int channels,
                        const std::function<void(const float *, float *rgb)> &colour)
{
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigInputClass);
    cmsSetColorSpace(profile, space);
    cmsSetPCS(profile, cmsSigLabData);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_FLT, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsPipeline *pipeline = cmsPipelineAlloc(nullptr, cmsUInt32Number(channels), 3);
    cmsStage *grid = cmsStageAllocCLut16bit(nullptr, channels == 4 ? 9 : 17, cmsUInt32Number(channels), 3, nullptr);
    struct Sampling {
        cmsHTRANSFORM toLab;
        int channels;
        const std::function<void(const float *, float *)> *colour;
    } sampling{toLab, channels, &colour};
    cmsStageSampleCLut16bit(
        grid,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void *cargo) -> cmsInt32Number {
            const auto *s = static_cast<const Sampling *>(cargo);
            float inks[4], rgb[3];
            for (int i = 0; i < s->channels; ++i)
                inks[i] = in[i] / 65535.0f;
            (*s->colour)(inks, rgb);
            cmsCIELab value;
            cmsDoTransform(s->toLab, rgb, &value, 1);
            cmsFloat2LabEncoded(out, &value);
            return TRUE;
        },
        &sampling, 0);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, cmsUInt32Number(channels), nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, grid);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipelineFree(pipeline);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    return bytesOf(profile);
}

double srgbCode(double light)
{
    return 255 * (light <= 0.0031308 ? 12.92 * light : 1.055 * std::pow(light, 1 / 2.4) - 0.055);
}

QRgb centre(const QImage &picture, int patch) { return picture.pixel(patch * 8 + 4, 4); }

} // namespace

class TestColourStage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matchesColourManagedReference_data();
    void matchesColourManagedReference();
    void tableProfileInFiles_data();
    void tableProfileInFiles();
    void powerCurveIsConverted();
    void greyTableAndCmykProfiles_data();
    void greyTableAndCmykProfiles();
    void greyProfileKeepsTransparency_data();
    void greyProfileKeepsTransparency();
    void srgbAndUntaggedPayNothing_data();
    void srgbAndUntaggedPayNothing();
    void damagedProfileShowsStoredColours_data();
    void damagedProfileShowsStoredColours();
    void hdrIsToneMapped_data();
    void hdrIsToneMapped();
    void hlgReferenceWhiteMatchesPq();
    void deepGreyHdrMatchesDeepRgb();
    void eetfKeepsShadowsAndCompressesHighlights();
    void bitFieldsWidenByReplication_data();
    void bitFieldsWidenByReplication();
};

void TestColourStage::matchesColourManagedReference_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<bool>("tagged"); // whether its stored pixels differ from the reference
    QTest::newRow("JPEG, Adobe RGB") << "AdobeRGB1998.jpg"
                                     << "AdobeRGB1998-srgb.png" << true;
    QTest::newRow("JPEG, ProPhoto RGB") << "ProPhotoRGB.jpg"
                                        << "ProPhotoRGB-srgb.png" << true;
    QTest::newRow("JPEG, red and green swapped") << "SwappedRedAndGreen.jpg"
                                                 << "SwappedRedAndGreen-srgb.png" << true;
    for (const char *kind : {"png", "tif", "webp", "bmp", "avif"})
        QTest::addRow("%s, Adobe RGB", kind)
            << QStringLiteral("AdobeRGB1998.%1").arg(QLatin1String(kind)) << "AdobeRGB1998-lossless-srgb.png" << true;
    QTest::newRow("gif, Adobe RGB") << "AdobeRGB1998.gif"
                                    << "AdobeRGB1998-gif-srgb.png" << true;
    // ImageMagick's tags for a plain sRGB picture: the picture's own pixels.
    QTest::newRow("PNG, gamma 0.45455 and sRGB chromaticities") << "gamma.png"
                                                                << "gamma.png" << false;
    QTest::newRow("JPEG XL, gamma 0.45455 and sRGB primaries") << "gamma.jxl"
                                                               << "gamma-djxl.png" << false;
}

void TestColourStage::matchesColourManagedReference()
{
    QFETCH(QString, file);
    QFETCH(QString, reference);
    QFETCH(bool, tagged);
    const QImage expected = storedPixels(colourData(reference));
    QVERIFY(!expected.isNull());
    if (tagged && QImageReader(colourData(file)).canRead()) {
        // The row shows the fault it is there for: the stored pixels are far from the reference.
        const double ignored = psnr(storedPixels(colourData(file)), expected);
        QVERIFY2(ignored < 40, qPrintable(QString::number(ignored)));
    }
    PictureHolder holder;
    holder.load(colourData(file));
    const double whole = psnr(opaque(holder.picture()), expected);
    QVERIFY2(whole >= 45, qPrintable(QString::number(whole)));
    // Drawn smaller, the transform works on the scaled pixels. Scaling before converting differs from
    // converting first only where neighbours differ a lot; in this small, sharp picture that costs a
    // few decibels (a photo composed for a screen keeps 47 dB and more, see bench/colour.py).
    const QSize drawn(41, 41);
    QImage source = holder.sourceFor(drawn);
    if (tagged)
        QCOMPARE(source.size(), drawn);
    else
        source = lanczosScaled(source, drawn);
    const double scaled = psnr(opaque(source), lanczosScaled(expected, drawn));
    QVERIFY2(scaled >= 38, qPrintable(QString::number(scaled)));
}

void TestColourStage::tableProfileInFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("PNG") << "table-profile.png";
    QTest::newRow("JPEG XL") << "table-profile.jxl";
}

void TestColourStage::tableProfileInFiles()
{
    // A profile of tables alone, which Qt cannot read, that shows red as blue and blue as red.
    QFETCH(QString, file);
    const QImage stored = storedPixels(colourData(QStringLiteral("table-profile.png")));
    PictureHolder holder;
    holder.load(colourData(file));
    const double swapped = psnr(opaque(holder.picture()), stored.rgbSwapped());
    QVERIFY2(swapped >= 35, qPrintable(QString::number(swapped)));
}

void TestColourStage::powerCurveIsConverted()
{
    // gAMA 1/1.8 is no sRGB gamma: each value becomes sRGB's code of its light.
    const QImage stored = storedPixels(colourData(QStringLiteral("gamma18.png")));
    PictureHolder holder;
    holder.load(colourData(QStringLiteral("gamma18.png")));
    const QImage shown = opaque(holder.picture());
    const auto srgbCode = [](int value) {
        const double light = std::pow(value / 255.0, 1.8);
        return int(std::lround(255 * (light <= 0.0031308 ? 12.92 * light : 1.055 * std::pow(light, 1 / 2.4) - 0.055)));
    };
    int worst = 0;
    for (int y = 0; y < stored.height(); ++y)
        for (int x = 0; x < stored.width(); ++x) {
            const QRgb a = stored.pixel(x, y), b = shown.pixel(x, y);
            worst = std::max({worst, qAbs(srgbCode(qRed(a)) - qRed(b)), qAbs(srgbCode(qGreen(a)) - qGreen(b)),
                              qAbs(srgbCode(qBlue(a)) - qBlue(b))});
        }
    QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
}

void TestColourStage::greyTableAndCmykProfiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QImage>("expected");
    QTest::addColumn<double>("least");
    // A grey photo whose profile says its values are linear light: each value v shows as sRGB's code
    // of v / 255.
    QImage grey =
        QImage(testData(QStringLiteral("images/pillow-misc/hopper.bmp"))).convertToFormat(QImage::Format_Grayscale8);
    QByteArray greyJpeg;
    {
        QBuffer buffer(&greyJpeg);
        buffer.open(QIODevice::WriteOnly);
        grey.save(&buffer, "jpeg", 95);
    }
    const QImage storedGrey = decodeJpeg(greyJpeg, 8);
    QImage lighter(storedGrey.size(), QImage::Format_RGB32);
    for (int y = 0; y < lighter.height(); ++y)
        for (int x = 0; x < lighter.width(); ++x) {
            const int v = int(std::lround(srgbCode(qGreen(storedGrey.pixel(x, y)) / 255.0)));
            lighter.setPixel(x, y, qRgb(v, v, v));
        }
    cmsToneCurve *linear = cmsBuildGamma(nullptr, 1.0);
    const QByteArray greyProfile = bytesOf(cmsCreateGrayProfile(cmsD50_xyY(), linear));
    cmsFreeToneCurve(linear);
    QTest::newRow("grey, linear light") << withProfile(greyJpeg, greyProfile) << lighter << 45.0;

    // A table-based RGB profile that swaps red and blue.
    const QByteArray photo = fileBytes(testData(QStringLiteral("images/pillow-misc/hopper.jpg")));
    const QImage stored = decodeJpeg(photo, 8);
    QImage swapped = stored.rgbSwapped();
    const QByteArray swapping = tableProfile(cmsSigRgbData, 3, [](const float *in, float *rgb) {
        rgb[0] = in[2];
        rgb[1] = in[1];
        rgb[2] = in[0];
    });
    // A grid this coarse, interpolated in Lab, is only so exact; ignoring the profile or reading the
    // inks the wrong way round falls below 15 dB.
    QTest::newRow("RGB table, red and blue swapped") << withProfile(photo, swapping) << swapped << 30.0;

    // CMYK inks through a profile that says what Pellavo assumes of inks without one (each channel its
    // own light times what the black lets through), but with red and blue swapped.
    const QByteArray cmyk = fileBytes(colourData(QStringLiteral("cmyk.jpg")));
    PictureHolder plain;
    loadedBytes(plain, cmyk);
    const QByteArray inks = tableProfile(cmsSigCmykData, 4, [](const float *in, float *rgb) {
        for (int c = 0; c < 3; ++c)
            rgb[2 - c] = (1 - in[c]) * (1 - in[3]);
    });
    QTest::newRow("CMYK, Adobe's inverted inks")
        << withProfile(cmyk, inks) << opaque(plain.picture()).rgbSwapped() << 30.0;
}

void TestColourStage::greyTableAndCmykProfiles()
{
    QFETCH(QByteArray, file);
    QFETCH(QImage, expected);
    QFETCH(double, least);
    PictureHolder holder;
    loadedBytes(holder, file);
    const QImage shown = opaque(holder.picture());
    QCOMPARE(shown.size(), expected.size());
    // The row shows the fault it is there for: without the profile the picture is far off.
    const QImage asStored = decodeJpeg(file, 8);
    QVERIFY2(psnr(asStored, expected) < 35 || psnr(shown, asStored) < 35, "the profile changes nothing");
    const double db = psnr(shown, expected);
    QVERIFY2(db >= least, qPrintable(QString::number(db)));
}

void TestColourStage::greyProfileKeepsTransparency_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("drawn");
    QTest::newRow("8 bits, at its own size") << 8 << 64;
    QTest::newRow("8 bits, scaled") << 8 << 32;
    QTest::newRow("16 bits, at its own size") << 16 << 64;
    QTest::newRow("16 bits, scaled") << 16 << 32;
}

void TestColourStage::greyProfileKeepsTransparency()
{
    QFETCH(int, depth);
    QFETCH(int, drawn);
    // Grey and alpha, its profile saying the values are linear light: the left half grey 128 and
    // opaque, the right half a light grey that is wholly transparent.
    const int side = 64, bytes = depth / 8;
    QByteArray pixels;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const bool left = x < side / 2;
            pixels += QByteArray(bytes, char(left ? 128 : 200));
            pixels += QByteArray(bytes, char(left ? 255 : 0));
        }
    cmsToneCurve *linear = cmsBuildGamma(nullptr, 1.0);
    const QByteArray profile = bytesOf(cmsCreateGrayProfile(cmsD50_xyY(), linear));
    cmsFreeToneCurve(linear);
    PictureHolder holder;
    loadedBytes(holder, pngFile(side, side, 4, depth, pixels, iccChunk(profile)));

    Canvas canvas(QSize(drawn, drawn));
    canvas.setBackColor(colorValue(255, 0, 0));
    canvas.clear();
    canvas.paintScaled(holder.sourceFor(QSize(drawn, drawn)), QRectF(0, 0, drawn, drawn));
    const QImage shown = canvas.snapshot();
    const int grey = int(std::lround(srgbCode((depth == 8 ? 128 / 255.0 : 0x8080 / 65535.0))));
    // Away from the edge between the halves, where the filter blends them.
    for (int y = 0; y < drawn; ++y)
        for (int x : {0, drawn / 2 - 5, drawn / 2 + 4, drawn - 1}) {
            const QRgb pixel = shown.pixel(x, y);
            if (x < drawn / 2) {
                QVERIFY2(qAbs(qGreen(pixel) - grey) <= 2 && qRed(pixel) == qGreen(pixel)
                             && qBlue(pixel) == qGreen(pixel),
                         qPrintable(QStringLiteral("%1 at %2,%3").arg(QColor(pixel).name()).arg(x).arg(y)));
            } else {
                QCOMPARE(QColor(pixel), QColor(Qt::red));
            }
        }
}

void TestColourStage::srgbAndUntaggedPayNothing_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("tagged");
    const QByteArray jpeg = fileBytes(testData(QStringLiteral("images/pillow-misc/hopper.jpg")));
    QTest::newRow("JPEG with an sRGB profile")
        << jpeg << withProfile(jpeg, QColorSpace(QColorSpace::SRgb).iccProfile());
    QTest::newRow("JPEG with an Adobe marker") << jpeg
                                               << jpeg.left(2)
                                                      + QByteArray("\xFF\xEE\x00\x0E"
                                                                   "Adobe\x00\x64\x00\x00\x00\x00\x01",
                                                                   16)
                                                      + jpeg.mid(2);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageReader(testData(QStringLiteral("images/pillow-misc/hopper.bmp"))).read().save(&buffer, "png");
    }
    const qsizetype afterHeader = 8 + 25;
    QTest::newRow("PNG with an sRGB chunk")
        << png << png.left(afterHeader) + pngChunk("sRGB", QByteArray(1, '\0')) + png.mid(afterHeader);
    QTest::newRow("PNG with gamma 1/2.2 alone")
        << png << png.left(afterHeader) + pngChunk("gAMA", QByteArray::fromHex("0000b18f")) + png.mid(afterHeader);
    QTest::newRow("PNG with gamma 0.45 and sRGB chromaticities")
        << png
        << png.left(afterHeader) + pngChunk("gAMA", QByteArray::fromHex("0000afc8"))
               + pngChunk("cHRM",
                          QByteArray::fromHex("00007a26000080840000fa00000080e8000075300000ea6000003a9800001770"))
               + png.mid(afterHeader);
}

void TestColourStage::srgbAndUntaggedPayNothing()
{
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, tagged);
    const PictureFormat &format = pictureFormatOf(tagged.left(PictureFormatHeadBytes));
    QBuffer file(&tagged);
    file.open(QIODevice::ReadOnly);
    QVERIFY(ColourStage(colourOfFile(format, file).value_or(ColourDescription())).isIdentity());

    // The tagged picture is the untagged one, byte for byte, at every size. (Their format may differ:
    // libpng's decoder leaves the gamma-tagged PNGs to Qt's reader, as before.)
    const auto drawnAt = [](QSize) { return QSize(50, 50); };
    PictureHolder untagged, srgb;
    {
        QBuffer a(&plain), b(&tagged);
        a.open(QIODevice::ReadOnly);
        b.open(QIODevice::ReadOnly);
        untagged.load(a, drawnAt);
        srgb.load(b, drawnAt);
    }
    if (&format == &jpegFormat()) {
        // What is drawn is what the JPEG decoder makes, as before there was a stage.
        QCOMPARE(srgb.sourceFor(QSize(50, 50)), decodeJpegScaled(plain, 8, QSize(50, 50)));
    } else {
        // Nothing is copied: the drawn picture is the decoded one itself.
        QCOMPARE(srgb.sourceFor(QSize(50, 50)).constBits(), srgb.picture().constBits());
    }
    for (const QSize size : {QSize(50, 50), QSize(128, 128), QSize(17, 31)})
        QCOMPARE(opaque(srgb.sourceFor(size)), opaque(untagged.sourceFor(size)));
    QCOMPARE(opaque(srgb.picture()), opaque(untagged.picture()));
    const QImage picture = untagged.picture();
    QCOMPARE(ColourStage().toSrgb(picture).constBits(), picture.constBits());
}

void TestColourStage::damagedProfileShowsStoredColours_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("said");
    const QByteArray adobe = fileBytes(colourData(QStringLiteral("AdobeRGB1998.jpg")));
    QTest::newRow("profile's tag table damaged")
        << fileBytes(colourData(QStringLiteral("damaged-profile.jpg"))) << QByteArray("is damaged");
    // One segment of two: the count byte says two.
    QByteArray half = adobe;
    half[half.indexOf("ICC_PROFILE") + 13] = 2;
    QTest::newRow("a segment missing") << half << QByteArray("missing or out of order");
    // A profile that describes Lab colours, not a picture's.
    QByteArray lab = adobe;
    lab.replace(lab.indexOf("ICC_PROFILE") + 14 + 16, 4, "Lab ");
    QTest::newRow("not RGB") << lab << QByteArray("");
}

void TestColourStage::damagedProfileShowsStoredColours()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, said);
    PictureHolder holder;
    const QByteArray error = standardErrorOf([&] { loadedBytes(holder, file); });
    QVERIFY(holder.hasPicture());
    QCOMPARE(opaque(holder.picture()), decodeJpeg(file, 8));
    QCOMPARE(error.count('\n'), 1);
    QVERIFY2(error.contains("colour profile") && error.contains(said), error.constData());
    // Composing again says nothing more.
    QCOMPARE(standardErrorOf([&] { holder.sourceFor(QSize(20, 20)); }), QByteArray());
}

void TestColourStage::hdrIsToneMapped_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("AVIF") << "pq.avif";
    QTest::newRow("JPEG XL") << "pq.jxl";
    QTest::newRow("PNG, cICP") << "pq.png";
}

void TestColourStage::hdrIsToneMapped()
{
    QFETCH(QString, file);
    // Greys of 0, 20, 50, 203, 500, 1000 and 4000 cd/m², then BT.2020's red, stored as PQ signals.
    PictureHolder holder;
    holder.load(colourData(file));
    const QImage shown = holder.picture();
    QCOMPARE(shown.size(), QSize(64, 8));
    const auto grey = [&](int patch) { return qGreen(centre(shown, patch)); };
    QCOMPARE(grey(0), 0);
    // Below the knee the light is kept: sRGB's codes of 20 and 50 cd/m² on a white of 203.
    QVERIFY2(qAbs(grey(1) - 89) <= 2, qPrintable(QString::number(grey(1))));
    QVERIFY2(qAbs(grey(2) - 137) <= 2, qPrintable(QString::number(grey(2))));
    // The highlights are compressed, not clipped: each brighter than the last, up to the brightest
    // (the picture says no peak of its own), which is the screen's white.
    QVERIFY2(grey(3) > grey(2) && grey(4) > grey(3) && grey(5) > grey(4) && grey(6) > grey(5),
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(grey(3)).arg(grey(4)).arg(grey(5)).arg(grey(6))));
    QCOMPARE(grey(6), 255);
    // Not the raw signal: reference white is stored as 58 % of the range (148 as 8 bits).
    QVERIFY2(grey(3) > 200, qPrintable(QString::number(grey(3))));
    for (int patch = 0; patch < 7; ++patch)
        QCOMPARE(qRed(centre(shown, patch)), qBlue(centre(shown, patch)));
    const QRgb red = centre(shown, 7);
    QVERIFY2(qRed(red) > 150 && qGreen(red) < 10 && qBlue(red) < 10, qPrintable(QColor(red).name()));
}

void TestColourStage::hlgReferenceWhiteMatchesPq()
{
    // HLG's 75 % is the reference white, as PQ's 203 cd/m² is, on a screen of 1000 cd/m²: it shows as
    // PQ's 203 cd/m² does with that peak. Its full signal is the screen's peak.
    PictureHolder hlg;
    hlg.load(colourData(QStringLiteral("hlg.avif")));
    const QImage hlgShown = hlg.picture();
    QCOMPARE(qGreen(centre(hlgShown, 0)), 0);
    const int white = int(std::lround(srgbCode(HdrToneMap(colourFromCodePoints(9, 16), 1000).eetf(203) / 203)));
    QVERIFY2(white > 200 && white < 250, qPrintable(QString::number(white)));
    QVERIFY2(qAbs(qGreen(centre(hlgShown, 1)) - white) <= 3, qPrintable(QString::number(qGreen(centre(hlgShown, 1)))));
    QCOMPARE(qGreen(centre(hlgShown, 2)), 255);
}

void TestColourStage::deepGreyHdrMatchesDeepRgb()
{
    // A ramp of PQ signals finer than 8 bits hold, 16-bit grey and the same as 16-bit RGB: both are
    // tone-mapped from all their bits, whatever size they are drawn at.
    const int width = 600, height = 4;
    QByteArray grey, rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            QByteArray value(2, '\0');
            qToBigEndian<quint16>(quint16(0x5000 + x * 0x2000 / width), value.data());
            grey += value;
            rgb += value + value + value;
        }
    const QByteArray pq = pngChunk("cICP", QByteArray("\x09\x10\x00\x01", 4));
    PictureHolder fromGrey, fromRgb;
    loadedBytes(fromGrey, pngFile(width, height, 0, 16, grey, pq));
    loadedBytes(fromRgb, pngFile(width, height, 2, 16, rgb, pq));
    const auto drawn = [](const PictureHolder &holder, QSize size) {
        Canvas canvas(size);
        canvas.clear();
        canvas.paintScaled(holder.sourceFor(size), QRectF(QPointF(0, 0), size));
        return canvas.snapshot();
    };
    for (const QSize size : {QSize(width, height), QSize(width / 3, height), QSize(width * 2, height * 2)})
        QCOMPARE(drawn(fromGrey, size), drawn(fromRgb, size));
}

void TestColourStage::eetfKeepsShadowsAndCompressesHighlights()
{
    ColourDescription pq = colourFromCodePoints(9, 16);
    QVERIFY(pq.isHdr());
    const HdrToneMap map(pq, 1000);
    QVERIFY(std::abs(map.eetf(20) - 20) < 0.01);
    QVERIFY(std::abs(map.eetf(1000) - 203) < 0.5);
    double last = 0;
    for (double nits = 1; nits <= 1000; nits *= 1.05) {
        const double out = map.eetf(nits);
        QVERIFY2(out > last && out <= 203.5, qPrintable(QString::number(nits)));
        last = out;
    }
}

void TestColourStage::bitFieldsWidenByReplication_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<quint32>("compression");
    QTest::addColumn<QList<quint32>>("masks"); // red, green, blue, alpha; empty for none in the file
    QTest::addColumn<quint32>("pixel");
    QTest::addColumn<QRgb>("expected");
    const QList<quint32> none;
    QTest::newRow("5-5-5, white") << 16 << 0u << none << 0x7FFFu << qRgb(255, 255, 255);
    // 10000 becomes 10000100.
    QTest::newRow("5-5-5, half") << 16 << 0u << none << 0x4210u << qRgb(132, 132, 132);
    QTest::newRow("5-6-5, white") << 16 << 3u << QList<quint32>{0xF800, 0x07E0, 0x001F} << 0xFFFFu
                                  << qRgb(255, 255, 255);
    QTest::newRow("5-6-5, half") << 16 << 3u << QList<quint32>{0xF800, 0x07E0, 0x001F} << 0x8410u
                                 << qRgb(132, 130, 132);
    // 01 becomes 01010101, 1 becomes 11111111.
    QTest::newRow("2-3-1") << 16 << 3u << QList<quint32>{0x30, 0x0E, 0x01} << 0x19u << qRgb(85, 146, 255);
    QTest::newRow("4-4-4-4") << 16 << 6u << QList<quint32>{0x0F00, 0x00F0, 0x000F, 0xF000} << 0x8F21u
                             << qRgba(255, 34, 17, 136);
    QTest::newRow("10-10-10") << 32 << 3u << QList<quint32>{0x3FF00000, 0x000FFC00, 0x000003FF} << 0x3FFFFFFFu
                              << qRgb(255, 255, 255);
}

void TestColourStage::bitFieldsWidenByReplication()
{
    QFETCH(int, bits);
    QFETCH(quint32, compression);
    QFETCH(QList<quint32>, masks);
    QFETCH(quint32, pixel);
    QFETCH(QRgb, expected);
    // A 2 x 1 bitmap with a 40-byte header, its masks after it.
    const int maskBytes = int(masks.size()) * 4;
    const int rowBytes = (2 * bits / 8 + 3) / 4 * 4;
    QByteArray file(14 + 40 + maskBytes + rowBytes, '\0');
    file[0] = 'B';
    file[1] = 'M';
    put32(file, 2, quint32(file.size()));
    put32(file, 10, quint32(14 + 40 + maskBytes));
    put32(file, 14, 40);
    put32(file, 18, 2);
    put32(file, 22, 1);
    put16(file, 26, 1);
    put16(file, 28, quint16(bits));
    put32(file, 30, compression);
    for (int i = 0; i < masks.size(); ++i)
        put32(file, 54 + 4 * i, masks[i]);
    for (int x = 0; x < 2; ++x)
        for (int b = 0; b < bits / 8; ++b)
            file[14 + 40 + maskBytes + x * bits / 8 + b] = char(pixel >> (8 * b));
    PictureHolder holder;
    loadedBytes(holder, file);
    const QImage shown = holder.picture().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(QColor::fromRgba(shown.pixel(1, 0)), QColor::fromRgba(expected));
    // So are the files ImageMagick writes.
    for (const char *name : {"white555.bmp", "white565.bmp"}) {
        PictureHolder white;
        white.load(colourData(QLatin1String(name)));
        QCOMPARE(QColor(white.picture().pixel(1, 1)), QColor(Qt::white));
    }
}

QTEST_GUILESS_MAIN(TestColourStage)
#include "tst_colour_stage.moc"
