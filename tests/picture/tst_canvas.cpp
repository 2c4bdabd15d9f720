/*
 * Paints into a canvas and reads pixels back from a snapshot to check refused sizes, clearing,
 * placement, smoothing and pixel sharing. Where the background matters it is set before the size,
 * because resizing clears to the colour current at that moment. The slots ending in _data run
 * first and supply the rows that the slot of the same name fetches by column name.
 */
#include "picture/canvas.h"
#include "picture/picture_error.h"

#include <QTest>

class TestCanvas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusesSizes_data();
    void refusesSizes();
    void resizingClearsToBackground();
    void stripsDifferByAtMostOnePixel_data();
    void stripsDifferByAtMostOnePixel();
    void smoothsLargeDownscale();
    void pictureOfTheCanvasSizeIsTakenWithoutTouchingTheOriginal();
};

void TestCanvas::refusesSizes_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("zero width") << QSize(0, 768);
    QTest::newRow("zero height") << QSize(1024, 0);
    QTest::newRow("negative") << QSize(-5, 10);
    // 2^15 × 2^15 is 2^30 pixels, four times the limit, though each side alone is modest.
    QTest::newRow("beyond 2^28 pixels") << QSize(32768, 32768);
}

void TestCanvas::refusesSizes()
{
    QFETCH(QSize, size);
    Canvas canvas(QSize(31, 31));
    QVERIFY_THROWS_EXCEPTION(PictureError, canvas.setDrawableSize(size));
    // A refused size must leave the earlier one in place.
    QCOMPARE(canvas.drawableSize(), QSize(31, 31));
}

void TestCanvas::resizingClearsToBackground()
{
    Canvas canvas(QSize(31, 31));
    QCOMPARE(canvas.snapshot().pixelColor(15, 15), QColor(Qt::black));
    canvas.setBackColor(colorValue(0, 0, 128));
    canvas.setDrawableSize(QSize(64, 48));
    const QImage shot = canvas.snapshot();
    QCOMPARE(shot.size(), QSize(64, 48));
    QCOMPARE(shot.pixelColor(0, 0), QColor(0, 0, 128));
    QCOMPARE(shot.pixelColor(63, 47), QColor(0, 0, 128));

    // The canvas keeps the colour it was cleared to, even when the background changes before anything
    // reads its pixels; a smaller picture painted then lies on that colour.
    canvas.setDrawableSize(QSize(64, 48));
    canvas.setBackColor(colorValue(255, 0, 0));
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::white);
    canvas.paintScaled(small, QRectF(0, 0, 8, 8));
    const QImage painted = canvas.snapshot();
    QCOMPARE(painted.pixelColor(4, 4), QColor(Qt::white));
    QCOMPARE(painted.pixelColor(40, 40), QColor(0, 0, 128));
    canvas.clear();
    QCOMPARE(canvas.snapshot().pixelColor(4, 4), QColor(255, 0, 0));
}

void TestCanvas::stripsDifferByAtMostOnePixel_data()
{
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<QRectF>("destination");
    QTest::newRow("half-pixel offset") << QSize(100, 10) << QRectF(0.5, 0, 99, 10);
    QTest::newRow("odd leftover") << QSize(101, 10) << QRectF(10.5, 0, 80, 10);
    QTest::newRow("thin fractions") << QSize(1024, 10) << QRectF(0.512, 0, 1022.976, 10);
    // The width fills the canvas here, so the strips lie above and below: 20.25 on top and 77 -
    // 20.25 - 36.5 = 20.25 beneath.
    QTest::newRow("vertical") << QSize(10, 77) << QRectF(0, 20.25, 10, 36.5);
}

void TestCanvas::stripsDifferByAtMostOnePixel()
{
    QFETCH(QSize, canvas);
    QFETCH(QRectF, destination);
    Canvas c(QSize(1, 1));
    c.setBackColor(colorValue(0, 0, 255));
    c.setDrawableSize(canvas);
    QImage white(7, 7, QImage::Format_RGB32);
    white.fill(Qt::white);
    c.paintScaled(white, destination);
    const QImage shot = c.snapshot();
    const bool horizontal = destination.width() < canvas.width();
    const int length = horizontal ? canvas.width() : canvas.height();
    int first = -1, last = -1;
    for (int i = 0; i < length; ++i) {
        const QColor pixel =
            horizontal ? shot.pixelColor(i, canvas.height() / 2) : shot.pixelColor(canvas.width() / 2, i);
        if (pixel == QColor(Qt::white)) {
            if (first < 0)
                first = i;
            last = i;
        } else {
            // Edges must be sharp: a pixel blended from white and background fails here.
            QCOMPARE(pixel, QColor(0, 0, 255));
        }
    }
    const int before = first;
    // last is an index, so with length 101 and last 89 eleven pixels remain. If no white was found
    // both are -1, and the difference of length + 1 fails the check below.
    const int after = length - 1 - last;
    QVERIFY2(qAbs(before - after) <= 1, qPrintable(QStringLiteral("%1 vs %2").arg(before).arg(after)));
    const double exactStrip = horizontal ? destination.left() : destination.top();
    // Snapping may move the edge by half a pixel at most: for 10.5 both 10 and 11 pass. The 1e-9
    // absorbs rounding in the doubles.
    QVERIFY(qAbs(before - exactStrip) <= 0.5 + 1e-9);
}

void TestCanvas::smoothsLargeDownscale()
{
    // A fine checkerboard shrunk a lot must come out as even grey, not as an aliased pattern.
    QImage checker(800, 800, QImage::Format_RGB32);
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 800; ++x)
            checker.setPixel(x, y, ((x + y) % 2) ? 0xffffffffu : 0xff000000u);
    Canvas c(QSize(1, 1));
    c.setDrawableSize(QSize(50, 50));
    c.paintScaled(checker, QRectF(0, 0, 50, 50));
    const QImage shot = c.snapshot();
    // Each result pixel stands for 16 × 16 source pixels, half of them white, so the mean is about
    // 127.5. Greys from 113 to 143 pass, sampled away from the borders.
    for (int y = 5; y < 45; y += 7)
        for (int x = 5; x < 45; x += 7)
            QVERIFY(qAbs(qGray(shot.pixel(x, y)) - 128) < 16);
}

void TestCanvas::pictureOfTheCanvasSizeIsTakenWithoutTouchingTheOriginal()
{
    Canvas canvas(QSize(64, 36));
    canvas.setBackColor(colorValue(0, 0, 128));
    canvas.setDrawableSize(QSize(64, 36));
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(QColor(200, 10, 10));
    // QImage copies share their pixels until one is modified, so a canvas that keeps this picture
    // unscaled must detach before it writes.
    canvas.paintScaled(picture, QRectF(0, 0, 64, 36));
    QCOMPARE(canvas.snapshot(), picture);
    // The picture holder keeps its copy for the next composition: clearing the canvas must not reach it.
    canvas.clear();
    QCOMPARE(canvas.snapshot().pixelColor(10, 10), QColor(0, 0, 128));
    QCOMPARE(picture.pixelColor(10, 10), QColor(200, 10, 10));
    canvas.paintScaled(picture, QRectF(0, 0, 64, 36));
    canvas.paintScaled(picture, QRectF(0, 0, 32, 18));
    // This corner lies outside the 32 × 18 area, so it would show a background fill that reached
    // the shared pixels.
    QCOMPARE(picture.pixelColor(63, 35), QColor(200, 10, 10));
}

QTEST_MAIN(TestCanvas)
#include "tst_canvas.moc"
