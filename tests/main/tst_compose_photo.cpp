/*
 * Checks the wallpaper that Form1 composes from a photo file against a reference built directly
 * with QImageReader, lanczosScaled and QPainter. A test puts the target size into form.state() and
 * the fill colour on Picture2 before GetFile, then takes a snapshot of Picture2. coveredRect finds
 * where the picture landed, and psnr then compares the pixels with plainComposition, which is
 * given the same rectangle. The last test recomposes through SizeChange once the photo has been
 * deleted.
 */
#include "main/form1.h"
#include "picture/canvas.h"
#include "widgets/image_control.h"
#include "picture/lanczos.h"
#include "picture/picture_holder.h"
#include "test_platform.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTest>

#include <cmath>

namespace {

// The wallpaper made the plain way: the whole picture decoded, scaled to the pixels it covers and
// drawn on the fill colour.
QImage plainComposition(const QString &path, QSize target, QRect covered, QColor fill)
{
    QImageReader reader(path);
    // This has to come before read(): the reader ignores the EXIF orientation by default, and the
    // turned and mirrored rows would then get a wrong reference.
    reader.setAutoTransform(true);
    const QImage whole = reader.read();
    QImage canvas(target, QImage::Format_RGB32);
    canvas.fill(fill);
    QPainter painter(&canvas);
    // No fitting is worked out here. Place and size come from the caller's rectangle, so a wrong
    // rectangle would give a wrong reference.
    painter.drawImage(covered.topLeft(), lanczosScaled(whole, covered.size()));
    return canvas;
}

// The pixels the picture covers: every pixel outside holds exactly the fill colour, and the rows or
// columns at the picture's edges do not.
QRect coveredRect(const QImage &canvas, QColor fill)
{
    // rgb() carries an alpha of 255, as pixel() does for Format_RGB32, so the two values compare
    // directly once the callers have converted the snapshot.
    const QRgb f = fill.rgb();
    // The bounds start inside out, so the first differing pixel sets all four. A canvas holding
    // nothing but the fill keeps right at -1, an invalid rectangle that matches no expected one.
    int left = canvas.width(), top = canvas.height(), right = -1, bottom = -1;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (canvas.pixel(x, y) != f) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // Both corners are inclusive: columns 227 to 796 give a width of 570.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

class TestComposePhoto : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void composesLikeTheWholePicture_data();
    void composesLikeTheWholePicture();
    void recomposesAtAnotherSizeAfterTheFileIsGone();
};

// The picture is centred on the target: 570 of 1024 columns leave 454, so it starts at 227; 428 of
// 600 rows leave 172, so it starts at 86.
void TestComposePhoto::composesLikeTheWholePicture_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<QRect>("covered");
    // Test pictures of tests/data; the covered pixels follow from the fitting rules.
    QTest::newRow("portrait photo, strips left and right")
        << "images/gdk-pixbuf/issue70.jpg" << QSize(1024, 768) << QRect(227, 0, 570, 768);
    QTest::newRow("wide photo, strips above and below")
        << "images/pillow-misc/xmp_test.jpg" << QSize(800, 600) << QRect(0, 86, 800, 428);
    QTest::newRow("wide photo, fractional strips")
        << "images/pillow-misc/xmp_test.jpg" << QSize(1920, 1080) << QRect(0, 25, 1920, 1030);
    QTest::newRow("small photo enlarged")
        << "images/gdk-pixbuf/test-images/reftests/cat.jpg" << QSize(1280, 960) << QRect(160, 0, 960, 960);
    // The hopper rows cover a square, which looks the same in coveredRect however the picture is
    // turned. Only the psnr comparison notices a wrong orientation.
    QTest::newRow("photo turned upright by its EXIF tag")
        << "images/pillow-misc/hopper_orientation_6.jpg" << QSize(640, 480) << QRect(80, 0, 480, 480);
    QTest::newRow("EXIF mirror") << "images/pillow-misc/hopper_orientation_2.jpg" << QSize(640, 480)
                                 << QRect(80, 0, 480, 480);
    QTest::newRow("EXIF flip and turn") << "images/pillow-misc/hopper_orientation_5.jpg" << QSize(640, 480)
                                        << QRect(80, 0, 480, 480);
    QTest::newRow("EXIF mirror and turn")
        << "images/pillow-misc/hopper_orientation_7.jpg" << QSize(640, 480) << QRect(80, 0, 480, 480);
    // Here the rectangle itself shows a missed turn: lying down, a picture of these proportions
    // would cover 640 × 320 instead of 240 × 480.
    QTest::newRow("wide picture stood on end by its EXIF tag")
        << "images/pillow-misc/orientation_rectangle.jpg" << QSize(640, 480) << QRect(200, 0, 240, 480);
}

void TestComposePhoto::composesLikeTheWholePicture()
{
    QFETCH(QString, file);
    QFETCH(QSize, target);
    QFETCH(QRect, covered);
    TestPlatform test;
    Form1 form(test.platform());
    const QColor navy(0, 0, 128);
    form.Picture2->setBackColor(colorValue(0, 0, 128));
    form.state().xx = target.width();
    form.state().yy = target.height();
    form.GetFile(testData(file));
    QVERIFY(!form.Image1->isHidden());

    const QImage canvas = form.Picture2->snapshot().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(canvas.size(), target);
    QCOMPARE(coveredRect(canvas, navy), covered);
    const QImage expected = plainComposition(testData(file), target, covered, navy);
    // Close likeness is asked for, not equal pixels; a failure prints the value reached.
    QVERIFY2(psnr(canvas, expected) > 35, qPrintable(QString::number(psnr(canvas, expected))));
}

void TestComposePhoto::recomposesAtAnotherSizeAfterTheFileIsGone()
{
    TestPlatform test;
    const QString path = test.path(QStringLiteral("photo.jpg"));
    // A copy is loaded because the test deletes it; the reference is still read from the original.
    QVERIFY(QFile::copy(testData(QStringLiteral("images/gdk-pixbuf/issue70.jpg")), path));
    Form1 form(test.platform());
    form.Picture2->setBackColor(colorValue(0, 0, 0));
    form.state().xx = 640;
    form.state().yy = 480;
    form.GetFile(path);
    QVERIFY(!form.Image1->isHidden());
    QVERIFY(QFile::remove(path));

    // The first composition is only about 356 pixels wide (480 × 570 / 768) and this one needs
    // 890, so stretching the old canvas would lose detail.
    form.state().xx = 1600;
    form.state().yy = 1200;
    // With a new colour the strips must be painted again: leftover black would differ from green,
    // and coveredRect would return the whole canvas.
    form.Picture2->setBackColor(colorValue(0, 128, 0));
    form.SizeChange();
    const QImage canvas = form.Picture2->snapshot().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(canvas.size(), QSize(1600, 1200));
    const QRect covered(355, 0, 890, 1200);
    QCOMPARE(coveredRect(canvas, QColor(0, 128, 0)), covered);
    const QImage expected = plainComposition(testData(QStringLiteral("images/gdk-pixbuf/issue70.jpg")), canvas.size(),
                                             covered, QColor(0, 128, 0));
    QVERIFY(psnr(canvas, expected) > 35);
    QCOMPARE(form.windowTitle(), path + QStringLiteral("(1600x1200)"));
}

QTEST_MAIN(TestComposePhoto)
#include "tst_compose_photo.moc"
