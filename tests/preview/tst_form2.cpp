/*
 * Drives the main window and its preview with simulated clicks and keys, and checks the preview's
 * place, its pixels and the ways it closes. A Window prepares the main window for a target size,
 * openPreview clicks the thumbnail and hands back the preview, and the tests compare the picture
 * shown with a snapshot of the canvas, Picture2. initTestCase has to store the screen's size and
 * pixel ratio first, since they choose the geometry rows and set target sizes elsewhere. Window
 * geometry counts logical pixels and pictures count device pixels, with the ratio between them.
 */
#include "main/form1.h"
#include "picture/canvas.h"
#include "widgets/image_control.h"
#include "test_platform.h"
#include "preview/form2.h"
#include "wait_limit.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <memory>

namespace {

// A picture with no two neighbouring pixels alike, so that any scaling or shift shows.
QImage pattern(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    // One step to the side or down flips blue between 0 and 255, so neighbours differ even where
    // red or green wraps at 256: red goes from 252 at x = 36 to 259 % 256 = 3 at x = 37. The loops
    // set each pixel, which a new QImage needs because its memory starts undefined.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 7) % 256, (y * 13) % 256, (x + y) % 2 ? 255 : 0));
    return picture;
}

// The main window after start-up with the target size of the given display; with a picture of that
// exact size, the canvas holds the picture pixel for pixel.
struct Window {
    Window(QSize target, bool withPicture)
    {
        // The target size has to be in place before the form is built and loaded, and the picture
        // is read before the window is first shown.
        tp.module1.display = target;
        form = std::make_unique<Form1>(tp.platform());
        form->Form_Load();
        if (withPicture)
            form->GetFile(writePicture(tp.path(QStringLiteral("picture.bmp")), pattern(target)));
        form->showCentred();
        form->activateWindow();
    }

    Form2 *openPreview()
    {
        // The pointer is read as soon as the click returns, so the click must open the preview
        // without waiting for it to close. The result is null when no Form2 is open, and callers
        // check that before they use it.
        QTest::mouseClick(form->Image1, Qt::LeftButton, {}, QPoint(3, 3));
        return qobject_cast<Form2 *>(form->Form2Window.data());
    }

    // Declared before the form, so it is destroyed after it: the form was built on this object's
    // platform.
    TestPlatform tp;
    std::unique_ptr<Form1> form;
};

// The picture the preview box holds, in its device pixels.
QImage shownPicture(const Form2 &preview)
{
    // Comparing two QImages also compares their pixel formats, so the picture is brought to RGB32
    // before a test sets it against a snapshot.
    QImage picture = preview.Picture1->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    picture.setDevicePixelRatio(1);
    return picture;
}

} // namespace

class TestForm2 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void geometry_data();
    void geometry();
    void closesOnDoubleClick_data();
    void closesOnDoubleClick();
    void showsCanvasOfTheMoment();
    void keysOpenAndClose_data();
    void keysOpenAndClose();

private:
    qreal m_ratio = 1;
    QRect m_screen;
};

void TestForm2::initTestCase()
{
    // QtTest runs this before the data functions, so the values are ready when geometry_data picks
    // its rows.
    const QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    m_ratio = screen->devicePixelRatio();
    m_screen = screen->geometry();
}

void TestForm2::geometry_data()
{
    QTest::addColumn<QSize>("target"); // device pixels
    QTest::addColumn<bool>("withPicture");
    QTest::addColumn<QRect>("box"); // logical pixels in the preview
    if (m_ratio == 1.0 && m_screen.size() == QSize(1024, 768)) {
        // The border adds one logical pixel on each side. Across, (1024 - 800) / 2 = 112, less 1
        // for the border is 111, and the width is 800 + 2 = 802; down, (768 - 600) / 2 - 1 = 83. A
        // larger picture gives a negative start: (1024 - 1280) / 2 - 1 = -129.
        QTest::newRow("smaller than the screen") << QSize(800, 600) << true << QRect(111, 83, 802, 602);
        QTest::newRow("equal to the screen") << QSize(1024, 768) << true << QRect(-1, -1, 1026, 770);
        QTest::newRow("larger than the screen") << QSize(1280, 1024) << true << QRect(-129, -129, 1282, 1026);
        QTest::newRow("odd leftover") << QSize(1023, 767) << true << QRect(-1, -1, 1025, 769);
        // Before any picture the canvas keeps its designed size and its background colour.
        QTest::newRow("no picture yet") << QSize(1024, 768) << false << QRect(495, 367, 33, 33);
    } else if (m_ratio == 2.0 && m_screen.size() == QSize(640, 400)) {
        // At ratio 2 the 1000 device pixels take 500 logical ones, so the box starts at (640 -
        // 500) / 2 - 1 = 69 and is 502 wide. The canvas of 31 pixels needs 15.5, rounded up to 16,
        // hence a box of 18 at (640 - 16) / 2 - 1 = 311.
        QTest::newRow("scaled, smaller") << QSize(1000, 600) << true << QRect(69, 49, 502, 302);
        QTest::newRow("scaled, equal") << QSize(1280, 800) << true << QRect(-1, -1, 642, 402);
        QTest::newRow("scaled, larger") << QSize(1600, 1000) << true << QRect(-81, -51, 802, 502);
        QTest::newRow("scaled, no picture yet") << QSize(1280, 800) << false << QRect(311, 191, 18, 18);
    } else {
        // The expected boxes are fixed numbers for two screens only; on another one the geometry
        // test is skipped rather than failed.
        QSKIP("the screen is not one this test is set up for");
    }
}

void TestForm2::geometry()
{
    QFETCH(QSize, target);
    QFETCH(bool, withPicture);
    QFETCH(QRect, box);
    Window w(target, withPicture);
    const QImage canvas = w.form->Picture2->snapshot();
    // Without a picture the canvas is 31 pixels square whatever the target, which is why those
    // rows expect a box of 33, or 18 at ratio 2.
    QCOMPARE(canvas.size(), withPicture ? target : QSize(31, 31));

    Form2 *preview = w.openPreview();
    QVERIFY(preview);
    QVERIFY(QTest::qWaitForWindowExposed(preview));
    QVERIFY(QTest::qWaitForWindowActive(preview));

    // Owned by the main window, modal, without frame, as a dialog kept out of the task bar.
    QCOMPARE(preview->parentWidget(), w.form.get());
    QCOMPARE(preview->windowModality(), Qt::ApplicationModal);
    QCOMPARE(QApplication::activeModalWidget(), preview);
    QCOMPARE(preview->windowType(), Qt::Dialog);
    QVERIFY(preview->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(preview->windowHandle()->transientParent(), w.form->windowHandle());
    QCOMPARE(preview->geometry(), m_screen);
    QCOMPARE(preview->Picture1->geometry(), box);
    QCOMPARE(preview->Picture1->pixmap().size(), canvas.size());

    // What the window shows: the canvas one device pixel to one, inside a one-pixel border.
    const QImage shown = preview->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), m_screen.size() * m_ratio);
    // The first picture pixel lies one logical pixel inside the box. With the box at 69, 49 and
    // ratio 2 that is (70, 50) * 2 = (140, 100) in device pixels.
    const QPoint origin = (box.topLeft() + QPoint(1, 1)) * m_ratio;
    // A picture larger than the screen starts at a negative origin and only its middle can be
    // compared: with the origin at -128, -128, the shown pixel 0, 0 must equal the canvas pixel
    // 128, 128.
    const QRect visible = QRect(origin, canvas.size()).intersected(shown.rect());
    QVERIFY(!visible.isEmpty());
    for (int y = visible.top(); y <= visible.bottom(); ++y)
        for (int x = visible.left(); x <= visible.right(); ++x)
            if (shown.pixel(x, y) != canvas.pixel(x - origin.x(), y - origin.y()))
                QFAIL(qPrintable(QStringLiteral("the picture differs at %1, %2").arg(x).arg(y)));

    const QColor face = preview->palette().color(QPalette::Button);
    const QColor line = preview->palette().color(QPalette::WindowText);
    // Only a box that starts inside the window has its border and some window face to look at.
    // With box.left() at 69 and ratio 2, the line is sampled at x = 138 and the face just outside
    // it at 136; a box at -1 would give positions outside the image.
    if (box.left() > 0) {
        QCOMPARE(shown.pixelColor(0, 0), face);
        QCOMPARE(shown.pixelColor(box.left() * m_ratio, visible.center().y()), line);
        QCOMPARE(shown.pixelColor(visible.center().x(), box.top() * m_ratio), line);
        QCOMPARE(shown.pixelColor((box.left() - 1) * m_ratio, visible.center().y()), face);
    }
}

void TestForm2::closesOnDoubleClick_data()
{
    QTest::addColumn<bool>("onPicture");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("closes");
    QTest::newRow("window, left button") << false << Qt::LeftButton << true;
    QTest::newRow("picture, left button") << true << Qt::LeftButton << true;
    QTest::newRow("window, right button") << false << Qt::RightButton << false;
    QTest::newRow("picture, right button") << true << Qt::RightButton << false;
}

void TestForm2::closesOnDoubleClick()
{
    QFETCH(bool, onPicture);
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, closes);
    // A target smaller than the screen, so that there is window around the picture.
    Window w(m_screen.size() * m_ratio / 2, true);
    // A QPointer turns null when its window is deleted, which is how the test sees that closing
    // also destroys the preview.
    QPointer<Form2> preview = w.openPreview();
    QVERIFY(preview);
    QVERIFY(QTest::qWaitForWindowExposed(preview));

    if (onPicture)
        QTest::mouseDClick(preview->Picture1, button, {}, preview->Picture1->rect().center());
    else
        QTest::mouseDClick(preview.data(), button, {}, QPoint(2, 2));

    if (!closes) {
        QVERIFY(preview && preview->isVisible());
        return;
    }
    // Closed and gone: the next click makes a new one.
    QTRY_VERIFY_WITH_TIMEOUT(!preview, WaitLimitMs);
    // The main window's own pointer must be empty too, or the next click would find the old
    // preview.
    QVERIFY(!w.form->Form2Window);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestForm2::showsCanvasOfTheMoment()
{
    Window w(m_screen.size() * m_ratio / 2, true);
    QPointer<Form2> first = w.openPreview();
    QVERIFY(first);
    const QImage before = shownPicture(*first);
    QCOMPARE(before, w.form->Picture2->snapshot());
    first->close();
    // The first preview must be gone before the second click; otherwise openPreview could hand
    // back the old window with its old picture.
    QTRY_VERIFY_WITH_TIMEOUT(!first, WaitLimitMs);

    // A change of the fill colour and size recomposes the canvas; the next click shows that.
    w.form->state().xx = 40;
    w.form->state().yy = 30;
    w.form->Picture2->setBackColor(0x00FF00);
    w.form->SizeChange();
    Form2 *second = w.openPreview();
    QVERIFY(second);
    const QImage after = shownPicture(*second);
    QCOMPARE(after.size(), QSize(40, 30));
    QCOMPARE(after, w.form->Picture2->snapshot());
    // Guards against a canvas that never changed, for which the two comparisons with snapshots
    // could not tell old from new.
    QVERIFY(after != before);
}

void TestForm2::keysOpenAndClose_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Esc") << Qt::Key_Escape << true;
    // Return also opens the preview from the thumbnail, so a user who holds it down sends its
    // repeats to the new window. That is why the test sends a repeat before the real key press.
    QTest::newRow("Enter") << Qt::Key_Return << true;
    QTest::newRow("keypad Enter") << Qt::Key_Enter << true;
    QTest::newRow("Space") << Qt::Key_Space << true;
    QTest::newRow("q") << Qt::Key_Q << true;
    QTest::newRow("x") << Qt::Key_X << false;
    QTest::newRow("Tab") << Qt::Key_Tab << false;
}

void TestForm2::keysOpenAndClose()
{
    QFETCH(Qt::Key, key);
    QFETCH(bool, closes);
    Window w(QSize(640, 480), true);
    // A widget has the focus only while its window is active, so the focus check below depends on
    // this wait.
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    // The thumbnail takes the focus and opens the preview with Enter.
    w.form->Image1->setFocus(Qt::TabFocusReason);
    QVERIFY(w.form->Image1->hasFocus());
    QTest::keyClick(w.form->Image1, Qt::Key_Return);
    QPointer<QWidget> preview = w.form->Form2Window.data();
    QVERIFY(preview);
    QVERIFY(QTest::qWaitForWindowActive(preview));
    // The repeats of a key held down leave it open.
    QTest::simulateEvent(preview.data(), true, key, Qt::NoModifier, QString(), true);
    // Looked at before the real key press, so that a preview closed by the repeat is not taken for
    // one closed by the key.
    QVERIFY(preview && preview->isVisible());
    QTest::keyClick(preview.data(), key);
    if (closes)
        QTRY_VERIFY(!preview || !preview->isVisible());
    else
        QVERIFY(preview && preview->isVisible());
}

QTEST_MAIN(TestForm2)
#include "tst_form2.moc"
