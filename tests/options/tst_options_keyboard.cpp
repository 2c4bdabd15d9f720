/*
 * Drives the settings dialog as a keyboard or input method user would, and checks both where the
 * focus goes and what the dialog takes from each key. Tests about focus first call activate(),
 * because press() sends its key to whichever widget has the focus at that moment; tests that send
 * events straight to a control do without it. Most of them start from KeyboardFixture, which opens
 * the dialog with the custom size chosen, while those about the option group set the chosen option
 * themselves before open().
 */
#include "options_fixture.h"
#include "widgets/focus_mark.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QMap>
#include <QTest>

#include <functional>

namespace {

// The dialog with the custom size chosen, so that every box takes input.
struct KeyboardFixture : OptionsFixture {
    frmOptions *dialog = nullptr;

    KeyboardFixture()
    {
        // The state has to be filled before open(). The width of 1600 is also what the kana row of
        // inputMethodCommit expects to find unchanged.
        form.state().sx = 1600;
        form.state().sy = 900;
        form.state().chk = 5;
        dialog = open();
    }

    // Gives null when no line edit has that name, so callers check the result before using it.
    QLineEdit *box(const QString &name) const { return dialog->findChild<QLineEdit *>(name); }
};

// Keys go where the focus is, in an active window.
bool activate(QWidget *window)
{
    // Activation is a request that the window system answers later. The wait runs the event loop
    // and gives false if time runs out, so callers put the result in QVERIFY.
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// The focus widget is looked up anew on each call, so after a Tab the next key goes to the control
// that Tab reached. It is null while no window of the application is active.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

} // namespace

// What a keyboard user meets in the settings dialog: an input method in its Japanese mode, Tab, the
// arrow keys and Space.
class TestOptionsKeyboard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void inputMethodCommit_data();
    void inputMethodCommit();
    void colorBarKeys_data();
    void colorBarKeys();
    void tabLandsOnTheChosenOption_data();
    void tabLandsOnTheChosenOption();
    void arrowsMoveWithinTheGroup();
    void focusIsShown_data();
    void focusIsShown();
    void swatchOpensTheColourDialog_data();
    void swatchOpensTheColourDialog();
};

void TestOptionsKeyboard::inputMethodCommit_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("commit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value"); // what the dialog took from the box
    QTest::newRow("full-width width") << "Text1" << QStringLiteral("１２８０") << "1280" << 1280;
    QTest::newRow("full-width height") << "Text2" << QStringLiteral("７２０") << "720" << 720;
    // The box keeps the fraction as 2.5, while the width taken from it is the whole number 2.
    QTest::newRow("full-width fraction") << "Text1" << QStringLiteral("２．５") << "2.5" << 2;
    QTest::newRow("plain digits") << "Text2" << QStringLiteral("640") << "640" << 640;
    QTest::newRow("full-width red") << "Text3" << QStringLiteral("２５５") << "255" << 255;
    QTest::newRow("full-width green") << "Text4" << QStringLiteral("１２") << "12" << 12;
    // The minus sign is converted as well, but -1 is outside the bar's range, so the bar stays at
    // the 0 it opened with.
    QTest::newRow("full-width minus") << "Text5" << QStringLiteral("－１") << "-1" << 0;
    // Text that is no number is left alone, and the width stays at the fixture's 1600.
    QTest::newRow("kana stays kana") << "Text1" << QStringLiteral("はば") << QStringLiteral("はば") << 1600;
}

void TestOptionsKeyboard::inputMethodCommit()
{
    QFETCH(QString, box);
    QFETCH(QString, commit);
    QFETCH(QString, text);
    QFETCH(int, value);
    KeyboardFixture f;
    frmOptions *dialog = f.dialog;
    // Maps each box to the value it feeds. The lambdas read the dialog when called, so building
    // the map before the commit is fine. A row naming another box would get an empty function, and
    // calling that throws.
    const QMap<QString, std::function<int()>> taken = {
        {QStringLiteral("Text1"), [dialog] { return dialog->sizeChoice().setx; }},
        {QStringLiteral("Text2"), [dialog] { return dialog->sizeChoice().sety; }},
        {QStringLiteral("Text3"), [dialog] { return dialog->HScroll1->value(); }},
        {QStringLiteral("Text4"), [dialog] { return dialog->HScroll2->value(); }},
        {QStringLiteral("Text5"), [dialog] { return dialog->HScroll3->value(); }},
    };
    QLineEdit *target = f.box(box);
    QVERIFY(target);
    // The input method is asked for plain digits.
    QVERIFY(target->inputMethodHints() & Qt::ImhDigitsOnly);
    // A commit inserts at the cursor, so the opening text has to go first; otherwise 1280 would be
    // added to the 1600 already there.
    target->clear();
    QInputMethodEvent event;
    event.setCommitString(commit);
    QCoreApplication::sendEvent(target, &event);
    QCOMPARE(target->text(), text);
    // The box's own change handling reads the plain text as it reads typed digits.
    QCOMPARE(taken.value(box)(), value);
}

void TestOptionsKeyboard::colorBarKeys_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<int>("value");
    // Each bar stands at 100 first.
    QTest::newRow("right raises") << Qt::Key_Right << 101;
    QTest::newRow("left lowers") << Qt::Key_Left << 99;
    // A plain QScrollBar lowers its value on Up and Page Up. These bars go the other way, so a
    // change to their key handling shows up here.
    QTest::newRow("up raises") << Qt::Key_Up << 101;
    QTest::newRow("down lowers") << Qt::Key_Down << 99;
    QTest::newRow("page up raises by 16") << Qt::Key_PageUp << 116;
    QTest::newRow("page down lowers by 16") << Qt::Key_PageDown << 84;
    QTest::newRow("home") << Qt::Key_Home << 0;
    QTest::newRow("end") << Qt::Key_End << 255;
}

void TestOptionsKeyboard::colorBarKeys()
{
    QFETCH(Qt::Key, key);
    QFETCH(int, value);
    KeyboardFixture f;
    frmOptions *dialog = f.dialog;
    for (const auto &[bar, box] :
         {std::pair{dialog->HScroll1, dialog->Text3}, std::pair{dialog->HScroll2, dialog->Text4},
          std::pair{dialog->HScroll3, dialog->Text5}}) {
        // Every key starts from 100, which leaves room for a page of 16 either way: 116 and 84.
        bar->setValue(100);
        QTest::keyClick(bar, key);
        QCOMPARE(bar->value(), value);
        QCOMPARE(box->text(), QString::number(value));
    }
    // Each bar was left at the value its key gave, so by now all three agree and the swatch is a
    // grey, such as 101, 101, 101.
    QCOMPARE(dialog->Frame3->backColor(), colorValue(value, value, value));
}

void TestOptionsKeyboard::tabLandsOnTheChosenOption_data()
{
    QTest::addColumn<int>("chk");
    for (int chk = 1; chk <= 5; ++chk)
        QTest::addRow("option %d", chk) << chk;
}

void TestOptionsKeyboard::tabLandsOnTheChosenOption()
{
    QFETCH(int, chk);
    OptionsFixture f;
    f.form.state().chk = qint16(chk);
    frmOptions *dialog = f.open();
    QVERIFY(activate(dialog));
    auto *chosen = dialog->findChild<QRadioButton *>(QStringLiteral("Option%1").arg(chk));
    // The custom boxes take no focus while a preset is chosen.
    QWidget *next = chk == 5 ? static_cast<QWidget *>(dialog->Text1) : dialog->HScroll1;
    // A new dialog starts there too.
    QCOMPARE(QApplication::focusWidget(), chosen);

    // Round from the dialog's last tab stop, and back from the control after the group.
    dialog->cmdApply->setFocus(Qt::TabFocusReason);
    // Tab wraps from the last stop to the group and must land on the checked option, not on the
    // first one.
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), chosen);
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), next);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), chosen);

    // Space on the chosen option leaves the choice as it is.
    press(Qt::Key_Space);
    QVERIFY(chosen->isChecked());
    // The form's state is read as well, since it follows the options directly, without OK or Apply
    // being pressed.
    QCOMPARE(f.form.state().chk, qint16(chk));
}

void TestOptionsKeyboard::arrowsMoveWithinTheGroup()
{
    OptionsFixture f;
    f.form.state().chk = 2;
    frmOptions *dialog = f.open();
    QVERIFY(activate(dialog));
    dialog->Option2->setFocus(Qt::TabFocusReason);
    // Each step starts where the one before ended, so the order matters: 2, 3, 2, 1, 5, 1. Right
    // from Option1 leads to Option5, not to Option2, and Left leads back.
    const QList<std::pair<Qt::Key, QRadioButton *>> steps = {{Qt::Key_Down, dialog->Option3},
                                                             {Qt::Key_Up, dialog->Option2},
                                                             {Qt::Key_Up, dialog->Option1},
                                                             {Qt::Key_Right, dialog->Option5},
                                                             {Qt::Key_Left, dialog->Option1}};
    for (const auto &[key, option] : steps) {
        press(key);
        // Focus and choice must move together; an option that has the focus without being checked
        // fails the next line.
        QCOMPARE(QApplication::focusWidget(), option);
        QVERIFY(option->isChecked());
    }
    QCOMPARE(f.form.state().chk, qint16(1));
    // Option1 stands for a width of 640, so the size has followed the arrows too.
    QCOMPARE(dialog->sizeChoice().setx, 640);
    // Tab still leaves the group at the option the arrows chose.
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog->HScroll1);
}

void TestOptionsKeyboard::focusIsShown_data()
{
    QTest::addColumn<QString>("control");
    for (const char *name : {"HScroll1", "HScroll2", "HScroll3", "UpDown1", "UpDown2", "UpDown3", "UpDown4", "UpDown5",
                             "Frame3", "Text1", "Option1", "cmdOK", "cmdApply"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestOptionsKeyboard::focusIsShown()
{
    QFETCH(QString, control);
    KeyboardFixture f;
    QVERIFY(activate(f.dialog));
    auto *widget = f.dialog->findChild<QWidget *>(control);
    QVERIFY(widget);
    const QColor highlight = FocusMark::colorFor(widget->palette());
    // The left edge, halfway down, two pixels wide.
    const auto edge = [widget](int x) {
        const QImage image = widget->grab().toImage();
        return image.pixelColor(x, image.height() / 2);
    };
    // The mark must be absent first, or finding its colour later would prove nothing. The dialog
    // opens with the focus on Option5, which is not among the rows.
    QVERIFY(edge(0) != highlight);
    widget->setFocus(Qt::TabFocusReason);
    QVERIFY(widget->hasFocus());
    QCOMPARE(edge(0), highlight);
    QCOMPARE(edge(1), highlight);
    // Text2 can take the focus because the custom size is chosen, and it is no row of its own, so
    // the tested control is sure to lose the focus.
    f.dialog->Text2->setFocus(Qt::TabFocusReason);
    QVERIFY(edge(0) != highlight);
}

void TestOptionsKeyboard::swatchOpensTheColourDialog_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Enter") << Qt::Key_Return << Qt::KeyboardModifiers();
    // The keypad's Enter comes with the keypad's modifier.
    QTest::newRow("keypad Enter") << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier);
    QTest::newRow("Space") << Qt::Key_Space << Qt::KeyboardModifiers();
}

void TestOptionsKeyboard::swatchOpensTheColourDialog()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    KeyboardFixture f;
    QVERIFY(activate(f.dialog));
    // Tab reaches the swatch after the last colour spinner.
    f.dialog->UpDown5->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.dialog->Frame3);
    // The answer is queued before the key is pressed, ready for the request. The queue being empty
    // afterwards shows that the key did open the colour dialog.
    f.test.dialogs.colorAnswers = {QColor(0x40, 0x80, 0xC0)};
    press(key, modifiers);
    QVERIFY(f.test.dialogs.colorAnswers.isEmpty());
    QCOMPARE(f.dialog->Frame3->backColor(), colorValue(0x40, 0x80, 0xC0));
    // The picked colour reaches the boxes in decimal: 0x40 is 64.
    QCOMPARE(f.dialog->Text3->text(), QStringLiteral("64"));
}

QTEST_MAIN(TestOptionsKeyboard)
#include "tst_options_keyboard.moc"
