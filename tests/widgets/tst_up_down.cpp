/*
 * Checks UpDown, a pair of arrows that steps the number in a line edit set as its buddy. The tests
 * set the buddy and the range, then step by direct calls, mouse clicks or arrow keys, and read the
 * result back from the box's text, where the value is kept.
 */
#include "widgets/up_down.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

class TestUpDown : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void steps_data();
    void steps();
    void arrowsWriteIntoTheBox();
    void disabledIsInert();
};

void TestUpDown::steps_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("expected");
    // Bounds 1 to 32768 throughout.
    QTest::newRow("up") << "5" << +1 << "6";
    QTest::newRow("down") << "5" << -1 << "4";
    QTest::newRow("top stays") << "32768" << +1 << "32768";
    QTest::newRow("bottom stays") << "1" << -1 << "1";
    QTest::newRow("below the bottom comes up") << "-5" << -1 << "1";
    // The limit applies after the step: 99999 - 1 = 99998 comes down to 32768. Limiting first
    // would give 32767.
    QTest::newRow("above the top comes down") << "99999" << -1 << "32768";
    // The minimum is the starting value and the step still counts, so 1 + 1 = 2.
    QTest::newRow("empty box starts at the minimum") << "" << +1 << "2";
    QTest::newRow("no number starts at the minimum") << "abc" << -1 << "1";
    QTest::newRow("leading number") << "800px" << +1 << "801";
    // 12.6 rounds to 13 and the step makes 14; cutting the fraction off would give 13.
    QTest::newRow("fraction rounded first") << "12.6" << +1 << "14";
    // The text must not wrap around or count as no number when it exceeds an int; it ends at the
    // bound on its own side.
    QTest::newRow("beyond 32 bits") << "99999999999" << +1 << "32768";
    QTest::newRow("beyond 32 bits below") << "-99999999999" << -1 << "1";
}

void TestUpDown::steps()
{
    QFETCH(QString, text);
    QFETCH(int, direction);
    QFETCH(QString, expected);
    QLineEdit box;
    UpDown spinner;
    spinner.setBuddy(&box);
    spinner.setRange(1, 32768);
    box.setText(text);
    if (direction > 0)
        spinner.stepUp();
    else
        spinner.stepDown();
    QCOMPARE(box.text(), expected);
}

void TestUpDown::arrowsWriteIntoTheBox()
{
    QWidget window;
    // One below the top, so the first click reaches 255 and the second meets the bound.
    auto *box = new QLineEdit(QStringLiteral("254"), &window);
    auto *spinner = new UpDown(&window);
    spinner->setBuddy(box);
    spinner->setRange(0, 255);
    spinner->resize(16, 18);
    QSignalSpy changes(box, &QLineEdit::textChanged);

    QTest::mouseClick(spinner->upButton(), Qt::LeftButton);
    QCOMPARE(box->text(), QStringLiteral("255"));
    QCOMPARE(changes.count(), 1);
    // At the top the text stays, so the box's change handling does not run again.
    QTest::mouseClick(spinner->upButton(), Qt::LeftButton);
    QCOMPARE(changes.count(), 1);
    QTest::mouseClick(spinner->downButton(), Qt::LeftButton);
    QCOMPARE(box->text(), QStringLiteral("254"));

    // The keys go to the spinner, not to the box, and step like the buttons: 254 to 255, then
    // twice down to 253.
    QTest::keyClick(spinner, Qt::Key_Up);
    QCOMPARE(box->text(), QStringLiteral("255"));
    QTest::keyClick(spinner, Qt::Key_Down);
    QTest::keyClick(spinner, Qt::Key_Down);
    QCOMPARE(box->text(), QStringLiteral("253"));
}

void TestUpDown::disabledIsInert()
{
    QWidget window;
    auto *box = new QLineEdit(QStringLiteral("7"), &window);
    auto *spinner = new UpDown(&window);
    spinner->setBuddy(box);
    // 7 has room on both sides, so the bounds cannot be what keeps the text unchanged.
    spinner->setRange(1, 10);
    spinner->resize(16, 18);
    spinner->setEnabled(false);
    QTest::mouseClick(spinner->upButton(), Qt::LeftButton);
    QTest::mouseClick(spinner->downButton(), Qt::LeftButton);
    QTest::keyClick(spinner, Qt::Key_Up);
    // A direct call has to respect the disabled state too, not just mouse and keyboard input.
    spinner->stepUp();
    QCOMPARE(box->text(), QStringLiteral("7"));
}

QTEST_MAIN(TestUpDown)
#include "tst_up_down.moc"
