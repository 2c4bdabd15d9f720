#include "picture/jpeg_decoder.h"
#include "picture/jpeg_scaler.h"
#include "picture/lanczos.h"
#include "picture/picture_error.h"
#include "jpeg_support.h"
#include "picture_support.h"

#include <QFile>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <cstdlib>

Q_DECLARE_METATYPE(J_COLOR_SPACE)

class TestJpegScaler : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matchesDecodingWholeThenScaling_data();
    void matchesDecodingWholeThenScaling();
    void leavesOtherLayoutsToTheWholeDecoder();
    void damagedDataRaisesOrFills();
    void cmykAsAdobeStoresIt();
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
    QTest::addColumn<double>("againstReference");
    // Odd sizes leave part-filled blocks at the right and bottom edges.
    QTest::newRow("4:2:0 shrunk") << JCS_YCbCr << 2 << 2 << false << QSize(803, 611) << 8 << QSize(397, 300) << 50.0
                                  << 48.0;
    QTest::newRow("4:2:2 shrunk") << JCS_YCbCr << 2 << 1 << false << QSize(803, 611) << 8 << QSize(397, 300) << 50.0
                                  << 48.0;
    QTest::newRow("4:4:0 shrunk") << JCS_YCbCr << 1 << 2 << false << QSize(803, 611) << 8 << QSize(397, 300) << 50.0
                                  << 48.0;
    QTest::newRow("4:4:4 enlarged") << JCS_YCbCr << 1 << 1 << false << QSize(203, 157) << 8 << QSize(640, 495) << 50.0
                                    << 48.0;
    QTest::newRow("grey") << JCS_GRAYSCALE << 1 << 1 << false << QSize(803, 611) << 8 << QSize(500, 380) << 50.0
                          << 48.0;
    QTest::newRow("rgb") << JCS_RGB << 1 << 1 << false << QSize(803, 611) << 8 << QSize(500, 380) << 50.0 << 48.0;
    QTest::newRow("progressive 4:2:0") << JCS_YCbCr << 2 << 2 << true << QSize(803, 611) << 8 << QSize(397, 300) << 50.0
                                       << 48.0;
    QTest::newRow("decoder halves") << JCS_YCbCr << 2 << 2 << false << QSize(1600, 1200) << 4 << QSize(390, 293) << 50.0
                                    << 38.0;
    QTest::newRow("decoder eighths") << JCS_YCbCr << 2 << 1 << false << QSize(1600, 1200) << 1 << QSize(90, 67) << 40.0
                                     << 38.0;
    QTest::newRow("to one line") << JCS_YCbCr << 2 << 2 << false << QSize(803, 611) << 8 << QSize(803, 1) << 50.0
                                 << 48.0;
    // More decoded rows than the ring between the decoder and the scaling threads holds, many bands.
    QTest::newRow("tall, ring wraps") << JCS_YCbCr << 1 << 1 << false << QSize(3001, 2400) << 8 << QSize(1200, 2000)
                                      << 50.0 << 48.0;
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
    QFETCH(double, againstReference);

    const QByteArray jpeg =
        encodeJpeg(busyPicture(picture.width(), picture.height()), {space, across, down, progressive});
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

    // Independently: libjpeg's own whole decode, through Qt's reader with its own colour conversion
    // and upsampling, scaled by a plain reference filter. The decoder's scaling in the frequency
    // domain and the streamed colour conversion land within these of it.
    const QImage reference = referenceLanczos(QImage::fromData(jpeg, "JPEG"), drawn);
    const double independent = psnr(streamed, reference);
    QVERIFY2(independent > againstReference, qPrintable(QString::number(independent)));
}

void TestJpegScaler::leavesOtherLayoutsToTheWholeDecoder()
{
    const QImage picture = busyPicture(96, 64);
    // Colour at a quarter across is rare and left to libjpeg's own upsampling.
    QVERIFY(decodeJpegScaled(encodeJpeg(picture, {JCS_YCbCr, 4, 1, false}), 8, QSize(48, 32)).isNull());
    QVERIFY(!decodeJpeg(encodeJpeg(picture, {JCS_YCbCr, 4, 1, false}), 8).isNull());
    // Scales libjpeg makes without its fast code are not taken either.
    QVERIFY(decodeJpegScaled(encodeJpeg(picture, {JCS_YCbCr, 2, 2, false}), 6, QSize(48, 32)).isNull());
}

void TestJpegScaler::damagedDataRaisesOrFills()
{
    const QByteArray jpeg = encodeJpeg(busyPicture(640, 480), {JCS_YCbCr, 2, 2, false});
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

void TestJpegScaler::cmykAsAdobeStoresIt()
{
    QFile file(testData(QStringLiteral("images/pillow-misc/pil_sample_cmyk.jpg")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray jpeg = file.readAll();
    // The streamed path leaves four channels to the whole decoder, which agrees with Qt's reader.
    QVERIFY(decodeJpegScaled(jpeg, 8, QSize(20, 20)).isNull());
    const QImage decoded = decodeJpeg(jpeg, 8);
    const QImage qt = QImage::fromData(jpeg, "JPEG");
    QCOMPARE(decoded.size(), qt.size());
    QVERIFY2(psnr(decoded, qt) > 50, qPrintable(QString::number(psnr(decoded, qt))));
}

QTEST_GUILESS_MAIN(TestJpegScaler)
#include "tst_jpeg_scaler.moc"
