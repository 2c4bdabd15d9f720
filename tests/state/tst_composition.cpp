/*
 * Checks the arithmetic that places a picture on the canvas and in the thumbnail, and the text of
 * the window title. These are plain function calls on numbers and strings, so no window is needed.
 * The data functions hold expected values worked out beforehand. Canvas rectangles are in units of
 * 1/15 pixel, which is why the test multiplies pixel sizes by 15 on the way in, while the target
 * size goes in as pixels. Sizes too large to compute with must end in a PictureError, not in a
 * wrong rectangle.
 */
#include "picture/picture_error.h"
#include "state/composition.h"

#include <QTest>

class TestComposition : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void destination_data();
    void destination();
    void destinationOverflows();
    void thumbnail_data();
    void thumbnail();
    void thumbnailOverflows();
    void title_data();
    void title();
};

void TestComposition::destination_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("xx");
    QTest::addColumn<int>("yy");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    // Picture sizes in pixels; the rectangle in canvas units of 1/15 pixel.
    QTest::newRow("wider: full width") << 300 << 200 << 1024 << 768 << 0.0 << 640.0 << 15360.0 << 10240.0;
    // The target is 1024 * 15 = 15360 by 768 * 15 = 11520 units. The height is filled, the width
    // becomes 11520 * 600 / 800 = 8640, and half of the remaining 6720 is the left strip of 3360.
    QTest::newRow("narrower: full height") << 600 << 800 << 1024 << 768 << 3360.0 << 0.0 << 8640.0 << 11520.0;
    QTest::newRow("same proportions") << 800 << 600 << 1024 << 768 << 0.0 << 0.0 << 15360.0 << 11520.0;
    // 11520 * 333 / 250 = 15344.64 leaves strips of 7.68 units, about half a pixel each, so
    // rounding to whole units or pixels would fail here.
    QTest::newRow("fractional strips") << 333 << 250 << 1024 << 768 << 7.68 << 0.0 << 15344.64 << 11520.0;
    QTest::newRow("larger than target") << 4000 << 3000 << 640 << 480 << 0.0 << 0.0 << 9600.0 << 7200.0;
    QTest::newRow("tall sliver") << 1 << 10000 << 1024 << 768 << 7679.424 << 0.0 << 1.152 << 11520.0;
}

void TestComposition::destination()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, xx);
    QFETCH(int, yy);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, width);
    QFETCH(double, height);
    // The values are handed over in single precision, so they agree to float's resolution.
    const DestinationRect rect = fitRectangle(w * 15.0, h * 15.0, xx, yy);
    // Near 15360 neighbouring float values are about 0.001 apart, so the sizes get a wider
    // tolerance than the offsets, which stay below 8192 where the steps are half as large.
    QVERIFY(qAbs(rect.x - x) < 1e-3);
    QVERIFY(qAbs(rect.y - y) < 1e-3);
    QVERIFY(qAbs(rect.width - width) < 2e-3);
    QVERIFY(qAbs(rect.height - height) < 2e-3);
    // The leftover is split evenly: the picture is centred.
    QVERIFY(qAbs((xx * 15.0 - rect.width) / 2 - rect.x) < 2e-3);
    QVERIFY(qAbs((yy * 15.0 - rect.height) / 2 - rect.y) < 2e-3);
}

void TestComposition::destinationOverflows()
{
    // 200000000 * 15 is 3000000000, beyond the 2147483647 a signed 32-bit integer can hold. Width
    // and height are tried one at a time, so that a check of one side alone does not pass.
    QVERIFY_THROWS_EXCEPTION(PictureError, fitRectangle(100, 100, 200000000, 768));
    QVERIFY_THROWS_EXCEPTION(PictureError, fitRectangle(100, 100, 1024, 200000000));
}

void TestComposition::thumbnail_data()
{
    QTest::addColumn<int>("xx");
    QTest::addColumn<int>("yy");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("top");
    QTest::newRow("1024x768 equal") << 1024 << 768 << 2400.0 << 1800.0 << 360.0 << 240.0;
    // The thumbnail fits into an area of 2400 by 1800 at 360, 240 and is centred there. Here the
    // width is 1800 * 1280 / 1024 = 2250, and half of the 150 left over moves the left edge to 360
    // + 75 = 435.
    QTest::newRow("1280x1024 narrower") << 1280 << 1024 << 2250.0 << 1800.0 << 435.0 << 240.0;
    QTest::newRow("1024x1280 narrower") << 1024 << 1280 << 1440.0 << 1800.0 << 840.0 << 240.0;
    // Wider than 4:3, so the width is filled: the height is 2400 * 1080 / 1920 = 1350 and the top
    // is 240 + (1800 - 1350) / 2 = 465.
    QTest::newRow("1920x1080 wider") << 1920 << 1080 << 2400.0 << 1350.0 << 360.0 << 465.0;
    QTest::newRow("640x480") << 640 << 480 << 2400.0 << 1800.0 << 360.0 << 240.0;
    QTest::newRow("800x600") << 800 << 600 << 2400.0 << 1800.0 << 360.0 << 240.0;
    QTest::newRow("1280x960") << 1280 << 960 << 2400.0 << 1800.0 << 360.0 << 240.0;
}

void TestComposition::thumbnail()
{
    QFETCH(int, xx);
    QFETCH(int, yy);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(double, left);
    QFETCH(double, top);
    const ThumbnailBox box = thumbnailBox(xx, yy);
    // QCOMPARE needs the same type on both sides, and for floats it allows a tiny relative
    // difference.
    QCOMPARE(box.width, float(width));
    QCOMPARE(box.height, float(height));
    QCOMPARE(box.left, float(left));
    QCOMPARE(box.top, float(top));
}

void TestComposition::thumbnailOverflows()
{
    QVERIFY_THROWS_EXCEPTION(PictureError, thumbnailBox(800000000, 600));
    QVERIFY_THROWS_EXCEPTION(PictureError, thumbnailBox(800, 600000000));
}

void TestComposition::title_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("xx");
    QTest::addColumn<int>("yy");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "/photo/sea.jpg" << 1024 << 768 << "/photo/sea.jpg(1024x768)";
    QTest::newRow("blanks and Japanese") << "/写真/my sea.jpg" << 1920 << 1080 << "/写真/my sea.jpg(1920x1080)";
    // An empty path adds nothing, so only the size in parentheses remains.
    QTest::newRow("empty path") << "" << 1 << 32768 << "(1x32768)";
}

void TestComposition::title()
{
    QFETCH(QString, path);
    QFETCH(int, xx);
    QFETCH(int, yy);
    QFETCH(QString, title);
    QCOMPARE(titleText(path, xx, yy), title);
}

QTEST_GUILESS_MAIN(TestComposition)
#include "tst_composition.moc"
