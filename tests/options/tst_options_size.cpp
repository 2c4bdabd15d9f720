/*
 * Opens the frmOptions dialog through OptionsFixture and checks its size half: five radio options,
 * a width and a height box with spinners, and how these reach the main window's state. Tests first
 * fill `f.form.state()` where the values matter, because the dialog takes its starting values from
 * there on opening. User input then shows up in `sizeChoice()`, which holds the preset or typed
 * size (setx, sety) apart from the custom one (usrx, usry). The chosen option goes into `chk` at
 * once, while the target size xx, yy changes only on confirmation. The fixture owns the main
 * window, so each test starts with fresh state and the dialog must not outlive it.
 */
#include "options_fixture.h"

#include "base/color_value.h"
#include "widgets/up_down.h"
#include "wait_limit.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QTest>
#include <QToolButton>

class TestOptionsSize : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void load_data();
    void load();
    void opensOnceModelessAndCentred();
    void tabOrder();
    void minimisedComesBack();
    void presetThenCancelIsRemembered();
    void customReadsTheBoxes_data();
    void customReadsTheBoxes();
    void customBoxText_data();
    void customBoxText();
    void typingDigitByDigit();
    void spinnerBounds_data();
    void spinnerBounds();
    void unloadedWithTheMainWindow();
    void doesNotKeepTheProgramAlive();
};

namespace {

// Finds an option by object name, so 3 gives Option3. findChild returns null for a name that does
// not exist and callers use the result unchecked, so number must stay within 1 to 5.
QRadioButton *option(frmOptions *dialog, int number)
{
    return dialog->findChild<QRadioButton *>(QStringLiteral("Option%1").arg(number));
}

} // namespace

// Values of chk outside 1 to 5 (0, 6 and -1 here) fall back to option 5, the custom size, which
// then takes its numbers from sx, sy. The presets ignore sx, sy.
void TestOptionsSize::load_data()
{
    QTest::addColumn<int>("chk");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("setx");
    QTest::addColumn<int>("sety");
    QTest::addColumn<bool>("custom");
    QTest::newRow("0") << 0 << 5 << 1600 << 900 << true;
    QTest::newRow("1") << 1 << 1 << 640 << 480 << false;
    QTest::newRow("2") << 2 << 2 << 800 << 600 << false;
    QTest::newRow("3") << 3 << 3 << 1024 << 768 << false;
    QTest::newRow("4") << 4 << 4 << 1280 << 960 << false;
    QTest::newRow("5") << 5 << 5 << 1600 << 900 << true;
    QTest::newRow("6") << 6 << 5 << 1600 << 900 << true;
    QTest::newRow("negative") << -1 << 5 << 1600 << 900 << true;
}

void TestOptionsSize::load()
{
    QFETCH(int, chk);
    QFETCH(int, selected);
    QFETCH(int, setx);
    QFETCH(int, sety);
    QFETCH(bool, custom);

    OptionsFixture f;
    // The target size differs from sx, sy and from all the presets, so an accidental write to it
    // while opening would be noticed below.
    f.form.state().xx = 1920;
    f.form.state().yy = 1080;
    f.form.state().sx = 1600;
    f.form.state().sy = 900;
    f.form.state().chk = qint16(chk);
    frmOptions *dialog = f.open();
    QVERIFY(dialog);

    // Checks all five buttons, so a second checked option fails as surely as a wrong one.
    for (int n = 1; n <= 5; ++n)
        QCOMPARE(option(dialog, n)->isChecked(), n == selected);
    // Opening writes the corrected option back: a chk of 6 is 5 afterwards.
    QCOMPARE(f.form.state().chk, qint16(selected));
    QCOMPARE(dialog->sizeChoice().setx, setx);
    QCOMPARE(dialog->sizeChoice().sety, sety);
    // The custom size is read from the boxes only when the custom option is chosen.
    QCOMPARE(dialog->sizeChoice().usrx, custom ? 1600 : 0);
    QCOMPARE(dialog->sizeChoice().usry, custom ? 900 : 0);
    // The target size is not touched by opening.
    QCOMPARE(f.form.state().xx, 1920);
    QCOMPARE(f.form.state().yy, 1080);

    QCOMPARE(dialog->Text1->text(), QStringLiteral("1600"));
    QCOMPARE(dialog->Text2->text(), QStringLiteral("900"));
    // The boxes show their state by colour too: window colour when they can be edited, button face
    // when a preset has disabled them.
    const QColor back = toQColor(custom ? SystemColor::Window : SystemColor::ButtonFace);
    for (QLineEdit *box : {dialog->Text1, dialog->Text2}) {
        QCOMPARE(box->isEnabled(), custom);
        QCOMPARE(box->palette().color(QPalette::Base), back);
    }
    // The casts give the list a single element type, which the loop needs to deduce it from
    // spinners and labels.
    for (QWidget *widget : {static_cast<QWidget *>(dialog->UpDown1), static_cast<QWidget *>(dialog->UpDown2),
                            static_cast<QWidget *>(dialog->Label1), static_cast<QWidget *>(dialog->Label2)})
        QCOMPARE(widget->isEnabled(), custom);
}

void TestOptionsSize::opensOnceModelessAndCentred()
{
    OptionsFixture f;
    f.form.state().sx = 1024;
    f.form.state().sy = 768;
    f.form.state().chk = 5;
    frmOptions *dialog = f.open();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->parentWidget(), nullptr);
    QCOMPARE(dialog->windowModality(), Qt::NonModal);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("設定"));
    QCOMPARE(dialog->size(), QSize(456, 333));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(dialog->frameGeometry().center().x(), screen.center().x());
    // Integer midpoints can round either way, so one pixel of difference is allowed vertically.
    QVERIFY(qAbs(dialog->frameGeometry().center().y() - screen.center().y()) <= 1);

    // A second opening only brings the open dialog forward and keeps what was typed.
    dialog->Text1->setText(QStringLiteral("777"));
    // If the second opening loaded the state again, the box would show 1 instead of 777.
    f.form.state().sx = 1;
    QCOMPARE(f.open(), dialog);
    QCOMPARE(dialog->Text1->text(), QStringLiteral("777"));
    QCOMPARE(dialog->sizeChoice().setx, 777);

    // After it is closed, the next opening starts afresh from the main window.
    dialog->cmdCancel->click();
    // Let the closing finish first; the window pointer is expected to be null only after this.
    OptionsFixture::settle();
    QVERIFY(f.form.frmOptionsWindow.isNull());
    frmOptions *again = f.open();
    QVERIFY(again);
    // The 1 is the sx set while the first dialog was open. A leftover 777 would mean the old
    // dialog or its text had survived.
    QCOMPARE(again->Text1->text(), QStringLiteral("1"));
}

void TestOptionsSize::tabOrder()
{
    OptionsFixture f;
    frmOptions *dialog = f.open();
    // Row by row from the top left, each spinner after its box, the swatch after the colour rows.
    const QList<QWidget *> expected = {
        dialog->Option1,  dialog->Option2, dialog->Option3,   dialog->Option4,  dialog->Option5, dialog->Text1,
        dialog->UpDown1,  dialog->Text2,   dialog->UpDown2,   dialog->HScroll1, dialog->Text3,   dialog->UpDown3,
        dialog->HScroll2, dialog->Text4,   dialog->UpDown4,   dialog->HScroll3, dialog->Text5,   dialog->UpDown5,
        dialog->Frame3,   dialog->cmdOK,   dialog->cmdCancel, dialog->cmdApply};
    // The options keep their places in the chain, though only the chosen one is a Tab stop.
    QList<QWidget *> chain;
    QWidget *widget = dialog->Option1;
    // The focus chain is a ring, so the walk ends on returning to Option1. The size limit ends it
    // as well if Option1 is never met again: with 22 widgets expected it stops at 23, and the
    // comparison then fails instead of hanging.
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) || qobject_cast<QRadioButton *>(widget))
            chain << widget;
        widget = widget->nextInFocusChain();
    } while (widget != dialog->Option1 && chain.size() <= expected.size());
    QCOMPARE(chain, expected);
    QCOMPARE(dialog->Option5->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    // Qt gives the Tab stop in a group of exclusive radio buttons to the checked one, so the other
    // four must have lost theirs.
    for (QRadioButton *preset : {dialog->Option1, dialog->Option2, dialog->Option3, dialog->Option4})
        QCOMPARE(preset->focusPolicy() & Qt::TabFocus, 0);
}

void TestOptionsSize::minimisedComesBack()
{
    OptionsFixture f;
    f.form.state().chk = 5;
    frmOptions *dialog = f.open();
    dialog->Text1->setText(QStringLiteral("777"));
    dialog->showMinimized();
    QVERIFY(dialog->isMinimized());
    // The menu brings the same dialog back, restored, with what was typed.
    QCOMPARE(f.open(), dialog);
    QVERIFY(!dialog->isMinimized());
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->Text1->text(), QStringLiteral("777"));
}

void TestOptionsSize::presetThenCancelIsRemembered()
{
    OptionsFixture f;
    // Target and custom size start equal and unlike preset 1, so 640 x 480 can reach xx, yy only
    // through the OK click at the end.
    f.form.state().xx = f.form.state().sx = 1920;
    f.form.state().yy = f.form.state().sy = 1200;
    f.form.state().chk = 5;
    frmOptions *dialog = f.open();
    QTest::mouseClick(dialog->Option1, Qt::LeftButton);
    // The option is written at the click, before any Apply.
    QCOMPARE(f.form.state().chk, qint16(1));
    QVERIFY(!dialog->Text1->isEnabled());
    QCOMPARE(dialog->Text1->text(), QStringLiteral("1920"));
    dialog->cmdCancel->click();
    OptionsFixture::settle();
    QCOMPARE(f.form.state().chk, qint16(1));
    // Cancel drops the size but not the option: chk stays 1 while the target is still 1920 x 1200.
    QCOMPARE(f.form.state().xx, 1920);
    QCOMPARE(f.form.state().yy, 1200);

    // Nothing is reset in between, so the new dialog selects option 1 purely from the remembered
    // chk.
    dialog = f.open();
    QVERIFY(dialog->Option1->isChecked());
    QCOMPARE(dialog->sizeChoice().setx, 640);
    QCOMPARE(dialog->sizeChoice().sety, 480);
    dialog->cmdOK->click();
    // OK copies the chosen size to the target and hides the dialog within the click itself, so no
    // settling is needed before these checks.
    QCOMPARE(f.form.state().xx, 640);
    QCOMPARE(f.form.state().yy, 480);
    QVERIFY(dialog->isHidden());
}

void TestOptionsSize::customReadsTheBoxes_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<int>("usrx");
    QTest::addColumn<int>("usry");
    // Before the clicks usrx, usry hold 100, 200 from opening.
    QTest::newRow("numbers") << "640"
                             << "480" << 640 << 480;
    // Halves round to the even neighbour: 1.5 goes up to 2 and 2.5 goes down to 2.
    QTest::newRow("rounded") << "1.5"
                             << "2.5" << 2 << 2;
    QTest::newRow("width fails: height not read") << "abc"
                                                  << "480" << 100 << 200;
    // The width is stored before the height is tried, so 640 stays although the height fails and
    // keeps its 200.
    QTest::newRow("height fails") << "640"
                                  << "12abc" << 640 << 200;
    QTest::newRow("not range checked") << "0"
                                       << "-5" << 0 << -5;
}

void TestOptionsSize::customReadsTheBoxes()
{
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(int, usrx);
    QFETCH(int, usry);
    OptionsFixture f;
    f.form.state().sx = 100;
    f.form.state().sy = 200;
    f.form.state().chk = 5;
    frmOptions *dialog = f.open();
    dialog->Text1->setText(width);
    dialog->Text2->setText(height);
    // Option 5 is already checked after opening, and clicking a checked radio button does not
    // toggle it. Going through option 3 makes the second click a real change, which reads the
    // boxes again.
    QTest::mouseClick(dialog->Option3, Qt::LeftButton);
    QTest::mouseClick(dialog->Option5, Qt::LeftButton);
    QCOMPARE(f.form.state().chk, qint16(5));
    QVERIFY(dialog->Text1->isEnabled());
    // The preset's size stays put forward; only the custom size is read.
    QCOMPARE(dialog->sizeChoice().setx, 1024);
    QCOMPARE(dialog->sizeChoice().sety, 768);
    QCOMPARE(dialog->sizeChoice().usrx, usrx);
    QCOMPARE(dialog->sizeChoice().usry, usry);
}

void TestOptionsSize::customBoxText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("setx");
    // The box held 1600 before.
    QTest::newRow("abc") << "abc" << 1600;
    QTest::newRow("empty") << "" << 1600;
    // Too large for an int, whose maximum is 2147483647, so it counts as unreadable and the old
    // size stays.
    QTest::newRow("beyond 32 bits") << "99999999999" << 1600;
    QTest::newRow("unit") << "800px" << 1600;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("-5") << "-5" << -5;
    // Typed text may exceed the spinner's maximum of 32768; that limit binds only the arrows.
    QTest::newRow("99999") << "99999" << 99999;
    QTest::newRow("1.5") << "1.5" << 2;
    QTest::newRow("2.5") << "2.5" << 2;
    QTest::newRow("1e3") << "1e3" << 1000;
}

void TestOptionsSize::customBoxText()
{
    QFETCH(QString, text);
    QFETCH(int, setx);
    OptionsFixture f;
    f.form.state().sx = 1600;
    f.form.state().sy = 900;
    f.form.state().chk = 5;
    frmOptions *dialog = f.open();
    dialog->Text1->setText(text);
    QCOMPARE(dialog->sizeChoice().setx, setx);
    // Rejected or rounded text is left as typed: "1.5" gives a size of 2 but the box still reads
    // 1.5.
    QCOMPARE(dialog->Text1->text(), text);
    dialog->Text2->setText(text);
    // An expected 1600 marks text that cannot be read, and the height then keeps its own 900.
    // Readable text gives the same number in both boxes, so "1e3" makes both 1000. A new row must
    // therefore not use text that reads as 1600.
    QCOMPARE(dialog->sizeChoice().sety, setx == 1600 ? 900 : setx);
    QVERIFY(f.test.messages.shown.isEmpty());
}

void TestOptionsSize::typingDigitByDigit()
{
    OptionsFixture f;
    f.form.state().chk = 5;
    frmOptions *dialog = f.open();
    // Start from an empty box, or the digits would be added to the loaded width. Each key updates
    // the size at once, with no need to leave the box.
    dialog->Text1->clear();
    QList<int> seen;
    for (const char key : {'1', '2', '8'}) {
        QTest::keyClick(dialog->Text1, key);
        seen << dialog->sizeChoice().setx;
    }
    QCOMPARE(seen, QList<int>({1, 12, 128}));
    QCOMPARE(dialog->Text1->text(), QStringLiteral("128"));
}

void TestOptionsSize::spinnerBounds_data()
{
    QTest::addColumn<QString>("spinner");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::newRow("width") << "UpDown1"
                           << "Text1" << 1 << 32768;
    QTest::newRow("height") << "UpDown2"
                            << "Text2" << 1 << 32768;
    QTest::newRow("red") << "UpDown3"
                         << "Text3" << 0 << 255;
    QTest::newRow("green") << "UpDown4"
                           << "Text4" << 0 << 255;
    QTest::newRow("blue") << "UpDown5"
                          << "Text5" << 0 << 255;
}

// Steps onto each limit and then once more to show that the arrows stop there without wrapping.
// For the width: 32767, up to 32768, up again still 32768; then 2, down to 1, down again still 1.
void TestOptionsSize::spinnerBounds()
{
    QFETCH(QString, spinner);
    QFETCH(QString, box);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    OptionsFixture f;
    // The custom option must be chosen, because a preset disables the size spinners and a disabled
    // widget ignores mouse clicks.
    f.form.state().chk = 5;
    frmOptions *dialog = f.open();
    auto *arrows = dialog->findChild<UpDown *>(spinner);
    auto *text = dialog->findChild<QLineEdit *>(box);
    QVERIFY(arrows && text);

    text->setText(QString::number(maximum - 1));
    QTest::mouseClick(arrows->upButton(), Qt::LeftButton);
    QCOMPARE(text->text(), QString::number(maximum));
    QTest::mouseClick(arrows->upButton(), Qt::LeftButton);
    QCOMPARE(text->text(), QString::number(maximum));
    text->setText(QString::number(minimum + 1));
    QTest::mouseClick(arrows->downButton(), Qt::LeftButton);
    QCOMPARE(text->text(), QString::number(minimum));
    QTest::mouseClick(arrows->downButton(), Qt::LeftButton);
    QCOMPARE(text->text(), QString::number(minimum));
    QCOMPARE(arrows->minimum(), minimum);
    QCOMPARE(arrows->maximum(), maximum);
}

void TestOptionsSize::unloadedWithTheMainWindow()
{
    // Declared outside the fixture's scope so that it can be asked after the main window is gone.
    // QPointer turns null when its object is destroyed, so a dialog that outlived the window would
    // be seen.
    QPointer<frmOptions> dialog;
    {
        OptionsFixture f;
        dialog = f.open();
        QVERIFY(dialog);
    }
    QVERIFY(dialog.isNull());
}

void TestOptionsSize::doesNotKeepTheProgramAlive()
{
    OptionsFixture f;
    f.form.show();
    frmOptions *dialog = f.open();
    // The dialog has to be showing, since an open window is what could keep Qt from quitting when
    // the main window closes.
    QVERIFY(dialog->isVisible());
    // Closing the main window inside the event loop ends it; the guard only stops a hang.
    QTimer::singleShot(0, &f.form, [&f] { f.form.close(); });
    QTimer guard;
    guard.setSingleShot(true);
    // Exit code 1 makes the comparison below fail, so a timeout is told apart from a normal end,
    // which returns 0.
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    guard.start(WaitLimitMs);
    QCOMPARE(QCoreApplication::exec(), 0);
}

// Widgets need a full application object, which this macro creates. The moc output is included
// afterwards because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestOptionsSize)
#include "tst_options_size.moc"
