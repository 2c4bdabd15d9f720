#include "widgets/focus_mark.h"
#include "widgets/image_control.h"

#include <QApplication>
#include <QTest>

// The focus mark shows the focus two pixels wide, and around a picture rather than over it.
class TestFocusMark : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aroundThePicture();
};

void TestFocusMark::aroundThePicture()
{
    QWidget window;
    window.resize(200, 160);
    auto *thumbnail = new ImageControl(&window);
    thumbnail->setGeometry(40, 30, 100, 80);
    const QColor mark = FocusMark::colorFor(window.palette());
    // A picture in the mark's own colour, which a mark over it could not show.
    QImage picture(100, 80, QImage::Format_RGB32);
    picture.fill(mark);
    thumbnail->setPicture(picture);
    auto *other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    other->setGeometry(0, 0, 10, 10);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    const QColor background = window.grab().toImage().pixelColor(37, 70);
    QVERIFY(background != mark);

    thumbnail->setFocus(Qt::TabFocusReason);
    QVERIFY(thumbnail->hasFocus());
    const QImage focused = window.grab().toImage();
    // Two pixels just outside the left edge, with a pixel of the frame's own between.
    QCOMPARE(focused.pixelColor(37, 70), mark);
    QCOMPARE(focused.pixelColor(38, 70), mark);
    QCOMPARE(focused.pixelColor(39, 70), background);
    QCOMPARE(focused.pixelColor(40, 70), mark); // the picture itself, untouched

    // It follows the box and its visibility.
    thumbnail->setGeometry(60, 30, 100, 80);
    QCOMPARE(window.grab().toImage().pixelColor(57, 70), mark);
    thumbnail->hide();
    QCOMPARE(window.grab().toImage().pixelColor(57, 70), background);
}

QTEST_MAIN(TestFocusMark)
#include "tst_focus_mark.moc"
