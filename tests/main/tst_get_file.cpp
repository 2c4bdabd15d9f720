/*
 * Drives GetFile and SizeChange on a real Form1 and checks what they leave behind: the canvas in
 * Picture2, the preview in Image1, the history, the title and the enabled commands. A typical test
 * writes a picture of one colour, puts the target size into state().xx and state().yy, calls
 * GetFile and reads the form back. The size has to be set before the call, because the composition
 * takes its dimensions from there. Each test builds its own TestPlatform and Form1, so no history
 * or loaded picture carries over to the next.
 */
#include "main/form1.h"
#include "picture/canvas.h"
#include "widgets/image_control.h"
#include "picture/picture_holder.h"
#include "test_platform.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTest>

namespace {

// True only when all four commands are enabled, which suits the success case. After a failed load
// IDM_CLEAR can stay enabled while the others go off, so such a test has to ask each command by
// itself.
bool pictureCommandsEnabled(Form1 &form)
{
    return form.SetBtn->isEnabled() && form.IDM_SAVE->isEnabled() && form.IDM_CLEAR->isEnabled()
           && form.IDM_DELETE->isEnabled();
}

// Counts the rows (or columns) at either end of the canvas's middle line that hold the fill colour.
QPair<int, int> strips(const QImage &canvas, QColor fill, bool horizontal)
{
    const int length = horizontal ? canvas.width() : canvas.height();
    auto at = [&](int i) {
        return horizontal ? canvas.pixelColor(i, canvas.height() / 2) : canvas.pixelColor(canvas.width() / 2, i);
    };
    // Both counts stop at length, so a canvas filled with nothing but the fill colour gives
    // {length, length} instead of reading outside the image.
    int before = 0;
    while (before < length && at(before) == fill)
        ++before;
    int after = 0;
    while (after < length && at(length - 1 - after) == fill)
        ++after;
    return {before, after};
}

} // namespace

class TestGetFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyPathChangesNothing();
    void loadsAndComposes();
    void missingFileKeepsPreviousComposition();
    void brokenPictureLeavesHistory();
    void sizeTheCanvasCannotHoldReachesTheTrap();
    // Qt Test calls the _data slot first and then runs its namesake once for each row.
    void composesStrips_data();
    void composesStrips();
    void sizeChangeWithoutPictureOnlyClears();
    void titleFollowsCurrentFile();
};

void TestGetFile::emptyPathChangesNothing()
{
    TestPlatform test;
    Form1 form(test.platform());
    form.Combo1->setEditText(QStringLiteral("typed"));
    const QString title = form.windowTitle();
    form.GetFile(QString());
    QCOMPARE(form.Combo1->currentText(), QStringLiteral("typed"));
    QCOMPARE(form.windowTitle(), title);
    QVERIFY(!form.Image1->isHidden());
}

void TestGetFile::loadsAndComposes()
{
    TestPlatform test;
    // JPEG does not keep colours exactly, so this test compares sizes and texts and leaves colours
    // to the tests that use other formats.
    const QString path = writePicture(test.path(QStringLiteral("海の 写真.jpg")), solidPicture(80, 60, Qt::red));
    Form1 form(test.platform());
    form.state().xx = 800;
    form.state().yy = 600;
    form.GetFile(path);
    QCOMPARE(form.currentFile(), path);
    QCOMPARE(form.Combo1->currentText(), path);
    QVERIFY(!form.Image1->isHidden());
    QVERIFY(pictureCommandsEnabled(form));
    QCOMPARE(form.Picture2->drawableSize(), QSize(800, 600));
    QCOMPARE(form.windowTitle(), path + QStringLiteral("(800x600)"));
    // The preview keeps the target's proportions inside a 160x120 box at (24, 16). 800x600 is 4:3
    // like the box, so it fills the box completely.
    QCOMPARE(form.Image1->geometry(), QRect(24, 16, 160, 120));
    QCOMPARE(form.Image1->picture().size(), QSize(800, 600));
}

void TestGetFile::missingFileKeepsPreviousComposition()
{
    TestPlatform test;
    const QString good = writePicture(test.path(QStringLiteral("a.bmp")), solidPicture(40, 30, Qt::green));
    const QString missing = test.path(QStringLiteral("gone.jpg"));
    Form1 form(test.platform());
    form.state().xx = 64;
    form.state().yy = 48;
    form.GetFile(good);
    const QImage canvas = form.Picture2->snapshot();
    const QString title = form.windowTitle();
    // The test lists both paths itself, so the count of 1 further down shows that exactly the
    // failing entry was taken out.
    form.history().append(good);
    form.history().append(missing);

    form.GetFile(missing);
    QVERIFY(form.Image1->isHidden());
    QCOMPARE(form.history().count(), 1);
    QCOMPARE(form.history().entry(0), good);
    // The box shows the path that was tried, while currentFile() still names the picture the
    // canvas holds.
    QCOMPARE(form.Combo1->currentText(), missing);
    QCOMPARE(form.currentFile(), good);
    QCOMPARE(form.Picture2->snapshot(), canvas);
    QCOMPARE(form.windowTitle(), title);
    QVERIFY(!form.SetBtn->isEnabled());
    QVERIFY(!form.IDM_SAVE->isEnabled());
    QVERIFY(!form.IDM_DELETE->isEnabled());
    QVERIFY(form.IDM_CLEAR->isEnabled());
}

void TestGetFile::brokenPictureLeavesHistory()
{
    TestPlatform test;
    const QString cut = test.path(QStringLiteral("cut.bmp"));
    QVERIFY(QFile::copy(testData(QStringLiteral("images/bmpsuite-pillow/b/shortfile.bmp")), cut));
    Form1 form(test.platform());
    form.state().xx = 64;
    form.state().yy = 48;
    // Only the exact text leaves the list: an entry in another letter case stays.
    form.history().append(cut.toUpper());
    form.history().append(cut);
    form.GetFile(cut);
    QVERIFY(form.Image1->isHidden());
    QCOMPARE(form.history().count(), 1);
    QCOMPARE(form.history().entry(0), cut.toUpper());
    QVERIFY(!form.Picture1->hasPicture());
}

void TestGetFile::sizeTheCanvasCannotHoldReachesTheTrap()
{
    TestPlatform test;
    const QString path = writePicture(test.path(QStringLiteral("a.png")), solidPicture(4, 3, Qt::blue));
    Form1 form(test.platform());
    form.history().append(path);
    // Zero, negative, one huge side, and two moderate sides that multiply to 900 million pixels.
    // The entry leaves the history on the first pass; the later passes check that a failing call
    // does not put it back.
    for (const QSize size : {QSize(0, 768), QSize(-4, 3), QSize(200000000, 10), QSize(30000, 30000)}) {
        form.state().xx = size.width();
        form.state().yy = size.height();
        form.GetFile(path);
        QVERIFY(form.Image1->isHidden());
        QCOMPARE(form.history().count(), 0);
        // The picture was loaded before the composition failed.
        QCOMPARE(form.currentFile(), path);
        QVERIFY(form.Picture1->hasPicture());
    }
}

void TestGetFile::composesStrips_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<bool>("sideStrips");
    QTest::addColumn<double>("strip"); // exact width of each strip in pixels
    // A strip is half of what the scaled picture leaves free. Here 300 grows to 1024, so 200
    // becomes 682.67, and (768 - 682.67) / 2 is 42.67, or 128 / 3.
    QTest::newRow("wider: strips above and below") << QSize(300, 200) << QSize(1024, 768) << false << 128.0 / 3;
    QTest::newRow("narrower: strips left and right") << QSize(600, 800) << QSize(1024, 768) << true << 224.0;
    // 250 grows to 768, so 333 becomes 1022.976 and the two strips share 1.024 pixels.
    QTest::newRow("fractional strips") << QSize(333, 250) << QSize(1024, 768) << true << 0.512;
    QTest::newRow("same proportions") << QSize(800, 600) << QSize(1024, 768) << true << 0.0;
    QTest::newRow("larger than target") << QSize(2000, 500) << QSize(640, 480) << false << 160.0;
    QTest::newRow("tiny target") << QSize(30, 20) << QSize(64, 48) << false << 8.0 / 3;
}

void TestGetFile::composesStrips()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, target);
    QFETCH(bool, sideStrips);
    QFETCH(double, strip);
    TestPlatform test;
    const QString path =
        writePicture(test.path(QStringLiteral("p.bmp")), solidPicture(picture.width(), picture.height(), Qt::white));
    Form1 form(test.platform());
    const QColor navy(0, 0, 128);
    form.Picture2->setBackColor(colorValue(0, 0, 128));
    form.state().xx = target.width();
    form.state().yy = target.height();
    form.GetFile(path);
    const QImage canvas = form.Picture2->snapshot();
    QCOMPARE(canvas.size(), target);
    const auto [before, after] = strips(canvas, navy, sideStrips);
    // Whole pixels cannot always be shared out evenly, so the two sides may differ by one.
    QVERIFY2(qAbs(before - after) <= 1, qPrintable(QStringLiteral("%1 and %2").arg(before).arg(after)));
    // The first strip must be the exact width rounded to the nearest pixel: for 0.512 a strip of 1
    // passes and 0 fails. The 1e-9 only absorbs floating-point error.
    QVERIFY(qAbs(before - strip) <= 0.5 + 1e-9);
    // The picture covers everything between the strips, across the whole other dimension.
    const QPoint middle(target.width() / 2, target.height() / 2);
    QCOMPARE(canvas.pixelColor(middle), QColor(Qt::white));
    QCOMPARE(canvas.pixelColor(sideStrips ? middle.x() : 0, sideStrips ? 0 : middle.y()), QColor(Qt::white));
    QCOMPARE(
        canvas.pixelColor(sideStrips ? middle.x() : target.width() - 1, sideStrips ? target.height() - 1 : middle.y()),
        QColor(Qt::white));
}

void TestGetFile::sizeChangeWithoutPictureOnlyClears()
{
    TestPlatform test;
    Form1 form(test.platform());
    form.state().xx = 1024;
    form.state().yy = 768;
    form.Picture2->setBackColor(colorValue(10, 20, 30));
    form.SizeChange();
    // The canvas measures 31x31 and not the 1024x768 in the state: without a picture the target
    // size is not applied to it.
    QCOMPARE(form.Picture2->drawableSize(), QSize(31, 31));
    QCOMPARE(form.Picture2->snapshot().pixelColor(0, 0), QColor(10, 20, 30));
    QCOMPARE(form.windowTitle(), QStringLiteral("Pellavo"));
    QVERIFY(form.Image1->picture().isNull());
}

void TestGetFile::titleFollowsCurrentFile()
{
    TestPlatform test;
    const QString path = writePicture(test.path(QStringLiteral("a.png")), solidPicture(16, 9, Qt::yellow));
    Form1 form(test.platform());
    form.state().xx = 1920;
    form.state().yy = 1080;
    form.GetFile(path);
    QCOMPARE(form.windowTitle(), path + QStringLiteral("(1920x1080)"));
    // 1920x1080 fits the 160x120 box as 160x90 and is centred, so its top is 16 + (120 - 90) / 2 =
    // 31.
    QCOMPARE(form.Image1->geometry(), QRect(24, 31, 160, 90));
    form.state().xx = 1024;
    form.state().yy = 1280;
    // SizeChange gets no path, so title and preview have to follow from the current file and the
    // new state alone.
    form.SizeChange();
    QCOMPARE(form.windowTitle(), path + QStringLiteral("(1024x1280)"));
    // A tall target is limited by the box height: the width is 120 * 1024 / 1280 = 96 and the left
    // edge 24 + (160 - 96) / 2 = 56.
    QCOMPARE(form.Image1->geometry(), QRect(56, 16, 96, 120));
}

// The widgets need the QApplication this macro creates. The moc include has to stay after the
// class, because a Q_OBJECT class declared in a .cpp file gets its meta-object code that way.
QTEST_MAIN(TestGetFile)
#include "tst_get_file.moc"
