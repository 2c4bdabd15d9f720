#include "picture/jpeg_decoder.h"
#include "picture/jpeg_scaler.h"
#include "picture/lanczos.h"
#include "picture/picture_error.h"
#include "picture_support.h"

#include <QTest>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

// A picture with detail everywhere and colour that changes across and down, so that a row or a
// colour sample taken from the wrong place shows.
QImage busyPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int ripple = int(40 * std::sin(x * 0.05) * std::cos(y * 0.07));
            row[x] = qRgb(std::clamp(x * 255 / width + ripple, 0, 255), std::clamp(y * 255 / height - ripple, 0, 255),
                          (x / 16 + y / 16) % 2 ? 200 : 60);
        }
    }
    return picture;
}

struct Layout {
    J_COLOR_SPACE space;
    int across; // brightness samples per colour sample
    int down;
    bool progressive;
};

// Encodes with libjpeg itself, so that every subsampling the decoder may meet can be made.
QByteArray encode(const QImage &picture, const Layout &layout)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(picture.width());
    info.image_height = JDIMENSION(picture.height());
    const bool grey = layout.space == JCS_GRAYSCALE;
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, layout.space);
    jpeg_set_quality(&info, 95, TRUE);
    info.comp_info[0].h_samp_factor = layout.across;
    info.comp_info[0].v_samp_factor = layout.down;
    if (layout.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(picture.width()) * 3);
    while (info.next_scanline < info.image_height) {
        const auto *in = reinterpret_cast<const QRgb *>(picture.constScanLine(int(info.next_scanline)));
        for (int x = 0; x < picture.width(); ++x) {
            if (grey) {
                row[x] = JSAMPLE(qGray(in[x]));
            } else {
                row[3 * x] = JSAMPLE(qRed(in[x]));
                row[3 * x + 1] = JSAMPLE(qGreen(in[x]));
                row[3 * x + 2] = JSAMPLE(qBlue(in[x]));
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray bytes(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

} // namespace

Q_DECLARE_METATYPE(J_COLOR_SPACE)

class TestJpegScaler : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matchesDecodingWholeThenScaling_data();
    void matchesDecodingWholeThenScaling();
    void leavesOtherLayoutsToTheWholeDecoder();
    void damagedDataRaisesOrFills();
};

void TestJpegScaler::matchesDecodingWholeThenScaling_data()
{
    QTest::addColumn<J_COLOR_SPACE>("space");
    QTest::addColumn<int>("across");
    QTest::addColumn<int>("down");
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("eighths");
    QTest::addColumn<QSize>("drawn");
    QTest::addColumn<double>("decibels");
    // Odd sizes leave part-filled blocks at the right and bottom edges.
    QTest::newRow("4:2:0 shrunk") << JCS_YCbCr << 2 << 2 << false << QSize(803, 611) << 8 << QSize(397, 300) << 50.0;
    QTest::newRow("4:2:2 shrunk") << JCS_YCbCr << 2 << 1 << false << QSize(803, 611) << 8 << QSize(397, 300) << 50.0;
    QTest::newRow("4:4:0 shrunk") << JCS_YCbCr << 1 << 2 << false << QSize(803, 611) << 8 << QSize(397, 300) << 50.0;
    QTest::newRow("4:4:4 enlarged") << JCS_YCbCr << 1 << 1 << false << QSize(203, 157) << 8 << QSize(640, 495) << 50.0;
    QTest::newRow("grey") << JCS_GRAYSCALE << 1 << 1 << false << QSize(803, 611) << 8 << QSize(500, 380) << 50.0;
    QTest::newRow("rgb") << JCS_RGB << 1 << 1 << false << QSize(803, 611) << 8 << QSize(500, 380) << 50.0;
    QTest::newRow("progressive 4:2:0") << JCS_YCbCr << 2 << 2 << true << QSize(803, 611) << 8 << QSize(397, 300)
                                       << 50.0;
    QTest::newRow("decoder halves") << JCS_YCbCr << 2 << 2 << false << QSize(1600, 1200) << 4 << QSize(390, 293)
                                    << 50.0;
    QTest::newRow("decoder eighths") << JCS_YCbCr << 2 << 1 << false << QSize(1600, 1200) << 1 << QSize(90, 67) << 40.0;
    QTest::newRow("to one line") << JCS_YCbCr << 2 << 2 << false << QSize(803, 611) << 8 << QSize(803, 1) << 50.0;
    // More decoded rows than the ring between the decoder and the scaling threads holds, many bands.
    QTest::newRow("tall, ring wraps") << JCS_YCbCr << 1 << 1 << false << QSize(3001, 2400) << 8 << QSize(1200, 2000)
                                      << 50.0;
}

void TestJpegScaler::matchesDecodingWholeThenScaling()
{
    QFETCH(J_COLOR_SPACE, space);
    QFETCH(int, across);
    QFETCH(int, down);
    QFETCH(bool, progressive);
    QFETCH(QSize, picture);
    QFETCH(int, eighths);
    QFETCH(QSize, drawn);
    QFETCH(double, decibels);

    const QByteArray jpeg = encode(busyPicture(picture.width(), picture.height()), {space, across, down, progressive});
    const QImage streamed = decodeJpegScaled(jpeg, eighths, drawn);
    QCOMPARE(streamed.size(), drawn);
    QCOMPARE(streamed.format(), QImage::Format_RGB32);
    // libjpeg's own colour conversion rounds each step to whole numbers; the streamed one keeps the
    // fractions, so the two differ by a level here and there (grey and RGB match exactly). At an
    // eighth libjpeg repeats each colour sample instead of smoothing it. A misplaced row, a colour
    // sample from the neighbouring block or a swapped channel falls far below these.
    const QImage expected = lanczosScaled(decodeJpeg(jpeg, eighths), drawn);
    const double match = psnr(streamed, expected);
    QVERIFY2(match > decibels, qPrintable(QString::number(match)));
}

void TestJpegScaler::leavesOtherLayoutsToTheWholeDecoder()
{
    const QImage picture = busyPicture(96, 64);
    // Colour at a quarter across is rare and left to libjpeg's own upsampling.
    QVERIFY(decodeJpegScaled(encode(picture, {JCS_YCbCr, 4, 1, false}), 8, QSize(48, 32)).isNull());
    QVERIFY(!decodeJpeg(encode(picture, {JCS_YCbCr, 4, 1, false}), 8).isNull());
    // Scales libjpeg makes without its fast code are not taken either.
    QVERIFY(decodeJpegScaled(encode(picture, {JCS_YCbCr, 2, 2, false}), 6, QSize(48, 32)).isNull());
}

void TestJpegScaler::damagedDataRaisesOrFills()
{
    const QByteArray jpeg = encode(busyPicture(640, 480), {JCS_YCbCr, 2, 2, false});
    // Cut short inside the picture data: libjpeg fills the rest, as Qt's reader does.
    const QImage cut = decodeJpegScaled(jpeg.left(jpeg.size() / 2), 8, QSize(320, 240));
    QCOMPARE(cut.size(), QSize(320, 240));
    // A header that says nothing sensible is no picture.
    QByteArray broken = jpeg;
    const qsizetype frame = broken.indexOf("\xFF\xC0");
    QVERIFY(frame > 0);
    broken[frame + 5] = 0;
    broken[frame + 6] = 0; // height 0
    QVERIFY_THROWS_EXCEPTION(PictureError, decodeJpegScaled(broken, 8, QSize(320, 240)));
    QVERIFY_THROWS_EXCEPTION(PictureError, decodeJpegScaled(QByteArray("\xFF\xD8\xFF", 3), 8, QSize(10, 10)));
}

QTEST_GUILESS_MAIN(TestJpegScaler)
#include "tst_jpeg_scaler.moc"
