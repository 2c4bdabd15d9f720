/*
 * Writes a red picture to a temporary file, loads it through the holder and composes it on a blue
 * canvas, all with no application object alive. The size the holder is asked for is the snapped
 * destination, the same rectangle the canvas is given to paint.
 */
#include "picture/canvas.h"
#include "picture/picture_holder.h"
#include "picture_support.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

// The picture engine composes without any application object, as a tool or a thumbnailer would use it.
class TestEngineAlone : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void composesWithoutAnApplication_data();
    void composesWithoutAnApplication();
};

void TestEngineAlone::composesWithoutAnApplication_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("bitmap") << QStringLiteral("wide.bmp");
    QTest::newRow("photo") << QStringLiteral("wide.jpg");
}

void TestEngineAlone::composesWithoutAnApplication()
{
    QFETCH(QString, name);
    QVERIFY(!QCoreApplication::instance());
    QTemporaryDir dir;
    const QString path = writePicture(dir.filePath(name), solidPicture(400, 200, QColor(250, 0, 0)));

    PictureHolder holder;
    // The answer is fixed whatever size is passed in: 400 × 200 at a quarter is 100 × 50.
    holder.load(path, [](QSize) { return QSize(100, 50); });
    Canvas canvas(QSize(31, 31));
    canvas.setBackColor(colorValue(0, 0, 255));
    canvas.setDrawableSize(QSize(100, 100));
    const QRectF destination(0, 25, 100, 50);
    canvas.paintScaled(holder.sourceFor(Canvas::snappedRect(destination).size()), destination);

    const QImage result = canvas.snapshot();
    QCOMPARE(result.size(), QSize(100, 100));
    // The picture covers rows 25 to 74, so rows 5 and 94 lie in the strips.
    for (const QPoint strip : {QPoint(50, 5), QPoint(50, 94)})
        QCOMPARE(result.pixelColor(strip), QColor(0, 0, 255));
    const QColor middle = result.pixelColor(50, 50);
    // JPEG is lossy, so the red is held to bounds instead of an exact value.
    QVERIFY2(middle.red() > 240 && middle.green() < 10 && middle.blue() < 10, qPrintable(middle.name()));
}

QTEST_APPLESS_MAIN(TestEngineAlone)
#include "tst_engine_alone.moc"
