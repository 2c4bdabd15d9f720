#include "picture/lanczos.h"
#include "picture_support.h"

#include <QImageReader>
#include <QTest>

#include <cmath>

class TestLanczos : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void flatStaysFlat_data();
    void flatStaysFlat();
    void gradientStaysSmoothAcrossTheWholeResult();
    void transparentPixelsKeepNoColour();
    void photoMatchesQtSmoothScaling();
    void farShrinkMatchesAReference_data();
    void farShrinkMatchesAReference();
};

void TestLanczos::flatStaysFlat_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::newRow("shrink a lot") << QSize(3000, 2000) << QSize(97, 61);
    QTest::newRow("shrink a little") << QSize(1000, 700) << QSize(999, 699);
    QTest::newRow("enlarge") << QSize(7, 5) << QSize(1920, 1080);
    QTest::newRow("one pixel to many") << QSize(1, 1) << QSize(33, 17);
    QTest::newRow("to one line") << QSize(640, 480) << QSize(640, 1);
    // Shrunk this far the picture is read in groups of pixels, the last of each row and column short.
    QTest::newRow("shrink in uneven groups") << QSize(3001, 2003) << QSize(97, 61);
    QTest::newRow("a strip far wider than high") << QSize(2555908, 3) << QSize(640, 1);
}

void TestLanczos::flatStaysFlat()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    // Any error in the weights' sum shows as a flat area that is no longer flat, mostly at the edges.
    const QImage scaled = lanczosScaled(solidPicture(from.width(), from.height(), QColor(12, 200, 255)), to);
    QCOMPARE(scaled.size(), to);
    for (int y = 0; y < to.height(); ++y)
        for (int x = 0; x < to.width(); ++x)
            QCOMPARE(scaled.pixel(x, y), qRgb(12, 200, 255));
}

void TestLanczos::gradientStaysSmoothAcrossTheWholeResult()
{
    // Large enough to be shared among threads: every row must be written, in order, with no seam.
    QImage gradient(1500, 4096, QImage::Format_RGB32);
    for (int y = 0; y < gradient.height(); ++y)
        std::fill_n(reinterpret_cast<QRgb *>(gradient.scanLine(y)), gradient.width(), qRgb(y / 16, 255 - y / 16, 128));
    const QImage scaled = lanczosScaled(gradient, QSize(700, 1900));
    int previous = -1;
    for (int y = 0; y < scaled.height(); ++y) {
        // Along a row the value may only differ where a sum lands on a half and rounds either way.
        int low = 255, high = 0;
        for (int x = 0; x < scaled.width(); ++x) {
            const QRgb p = scaled.pixel(x, y);
            QCOMPARE(qBlue(p), 128);
            low = std::min(low, qRed(p));
            high = std::max(high, qRed(p));
        }
        QVERIFY2(high - low <= 1, qPrintable(QString::number(y)));
        QVERIFY2(low >= previous, qPrintable(QString::number(y)));
        QVERIFY(std::abs(low - (y * 4096 / 1900) / 16) <= 1);
        previous = low;
    }
}

void TestLanczos::transparentPixelsKeepNoColour()
{
    QImage picture(200, 100, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x)
            picture.setPixel(x, y, qRgba(255, 0, 0, 255));
    const QImage scaled = lanczosScaled(picture, QSize(50, 25));
    QCOMPARE(scaled.format(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 25; ++y) {
        // Far from the edge the left stays clear and the right opaque red; near it no colour may
        // exceed its alpha, or drawing would brighten the fill colour.
        QCOMPARE(scaled.pixel(2, y), 0u);
        QCOMPARE(QColor::fromRgba(scaled.pixel(47, y)), QColor(255, 0, 0));
        for (int x = 0; x < 50; ++x) {
            const QRgb p = scaled.pixel(x, y);
            QVERIFY(qRed(p) <= qAlpha(p) && qGreen(p) == 0 && qBlue(p) == 0);
        }
    }
}

void TestLanczos::photoMatchesQtSmoothScaling()
{
    QImageReader reader(testData(QStringLiteral("images/gdk-pixbuf/issue70.jpg")));
    const QImage photo = reader.read().convertToFormat(QImage::Format_RGB32);
    for (const QSize size : {QSize(390, 526), QSize(1560, 2104), QSize(100, 1000)}) {
        const QImage ours = lanczosScaled(photo, size);
        const QImage qts = photo.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Two good filters differ in sharpness only; a shifted or mirrored result would not get close.
        const double match = psnr(ours, qts);
        QVERIFY2(match > 33, qPrintable(QString::number(match)));
    }
}

void TestLanczos::farShrinkMatchesAReference_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::addColumn<bool>("photo");
    QTest::newRow("photo, fifty times") << QSize(3120, 4208) << QSize(62, 84) << true;
    QTest::newRow("busy strip") << QSize(100003, 3) << QSize(997, 1) << false;
    QTest::newRow("busy, uneven groups") << QSize(3001, 2003) << QSize(97, 61) << false;
}

void TestLanczos::farShrinkMatchesAReference()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    QFETCH(bool, photo);
    QImage picture;
    if (photo) {
        picture = QImageReader(testData(QStringLiteral("images/gdk-pixbuf/issue70.jpg"))).read();
    } else {
        // Stripes of every width, so that a group out of place or weighed wrongly shows.
        picture = QImage(from, QImage::Format_RGB32);
        for (int y = 0; y < from.height(); ++y)
            for (int x = 0; x < from.width(); ++x)
                picture.setPixel(x, y, qRgb((x * 7 / (1 + x % 97)) % 256, (x / 13 + y / 7) % 2 ? 220 : 30, y % 256));
    }
    QCOMPARE(picture.size(), from);
    // Averaging groups first is a box filter narrower than an eighth of a result pixel: next to the
    // filter reading every source pixel the difference is slight (about 57 dB). A group placed at
    // its start instead of its middle, or a short last group weighed as a whole one, falls below.
    const double match = psnr(lanczosScaled(picture, to), referenceLanczos(picture, to));
    QVERIFY2(match > 55, qPrintable(QString::number(match)));
}

QTEST_GUILESS_MAIN(TestLanczos)
#include "tst_lanczos.moc"
