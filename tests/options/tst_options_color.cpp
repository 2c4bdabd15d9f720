/*
 * Checks that the colour controls of the settings dialog, three scroll bars, three text boxes and
 * a swatch, stay in step whichever of them is changed. The dialog tests build a fresh
 * OptionsFixture, put the colour into the form's state before open(), since the dialog takes its
 * starting values from there, then act on one control and read the others. Colour dialogs are
 * scripted: the fixture hands out queued answers and records the colour that each request started
 * from. Mouse tests ask the style where the parts of a bar lie.
 */
#include "options_fixture.h"

#include "options/color_texts.h"

#include <QStyleOptionSlider>
#include <QTest>

// Test data columns travel through Qt's meta-type system, so the list type is declared to it
// before addColumn and QFETCH use it.
Q_DECLARE_METATYPE(QList<std::optional<QColor>>)

class TestOptionsColor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void componentTexts_data();
    void componentTexts();
    void load_data();
    void load();
    void typedComponent_data();
    void typedComponent();
    void typingAFraction();
    void draggingFollowsContinuously();
    void troughAndArrowClicks();
    void colorDialog_data();
    void colorDialog();
    void colorDialogOpensAtTheColourUnderEdit();
};

namespace {

struct Components {
    int red, green, blue;
};

// Bars and texts are passed apart because they may differ: a box can show 300 while its bar stands
// at 0. A failing QCOMPARE returns from this helper, not from the test that called it.
void compareColor(frmOptions *dialog, Components bars, const QStringList &texts)
{
    QCOMPARE(dialog->HScroll1->value(), bars.red);
    QCOMPARE(dialog->HScroll2->value(), bars.green);
    QCOMPARE(dialog->HScroll3->value(), bars.blue);
    QCOMPARE(QStringList({dialog->Text3->text(), dialog->Text4->text(), dialog->Text5->text()}), texts);
}

// Rebuilds the style option from the bar's public getters, because QScrollBar keeps its own
// initStyleOption() protected. The rectangle is in the bar's coordinates and holds for its present
// value only, so ask again after the thumb has moved.
QRect subControl(QScrollBar *bar, QStyle::SubControl part)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = false;
    option.subControls = QStyle::SC_All;
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

// Delivers the event synchronously, so its effects can be checked as soon as this returns. The
// buttons argument is what is held once the event has happened: the left button for a press or a
// drag, none for a release.
void sendMouse(QWidget *widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

void TestOptionsColor::componentTexts_data()
{
    QTest::addColumn<int>("c");
    QTest::addColumn<QStringList>("texts");
    // Red is the lowest byte and blue the highest: 192 * 65536 + 128 * 256 + 64 = 12615744. The
    // row's name therefore reads blue first.
    QTest::newRow("C08040") << 12615744 << QStringList{"64", "128", "192"};
    QTest::newRow("black") << 0 << QStringList{"0", "0", "0"};
    QTest::newRow("white") << 16777215 << QStringList{"255", "255", "255"};
    QTest::newRow("dark blue") << 327680 << QStringList{"0", "0", "5"};
    // Remainders keep the sign of a negative value.
    QTest::newRow("-1") << -1 << QStringList{"-1", "0", "0"};
    // Division truncates towards zero: -256 % 256 is 0, -256 / 256 is -1, and -256 / 65536 is 0.
    QTest::newRow("-256") << -256 << QStringList{"0", "-1", "0"};
    QTest::newRow("lowest") << std::numeric_limits<qint32>::min() << QStringList{"0", "0", "-32768"};
    // Blue is not cut to a byte: 16777474 / 65536 gives 256, and the remaining 258 splits into
    // green 1 and red 2.
    QTest::newRow("above 24 bits") << 16777216 + 258 << QStringList{"2", "1", "256"};
}

void TestOptionsColor::componentTexts()
{
    QFETCH(int, c);
    QFETCH(QStringList, texts);
    const auto result = colorComponentTexts(c);
    QCOMPARE(QStringList(result.begin(), result.end()), texts);
}

void TestOptionsColor::load_data()
{
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("g");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("barRed");
    QTest::addColumn<uint>("swatch");
    QTest::newRow("black keeps the menu-text colour") << 0 << 0 << 0 << 0 << SystemColor::MenuText;
    QTest::newRow("0, 0, 5") << 0 << 0 << 5 << 0 << 327680u;
    QTest::newRow("C08040") << 64 << 128 << 192 << 64 << 12615744u;
    // The box keeps 300 but the bar stands at 0, and the swatch agrees with the bar: 0 + 1 * 256 =
    // 256.
    QTest::newRow("red out of range") << 300 << 1 << 0 << 0 << 256u;
}

void TestOptionsColor::load()
{
    QFETCH(int, r);
    QFETCH(int, g);
    QFETCH(int, b);
    QFETCH(int, barRed);
    QFETCH(uint, swatch);
    OptionsFixture f;
    f.form.state().r = qint16(r);
    f.form.state().g = qint16(g);
    f.form.state().b = qint16(b);
    frmOptions *dialog = f.open();
    // Only red has a column for its bar. Green and blue are expected unchanged in their bars, so
    // rows must keep those two within 0 to 255.
    compareColor(dialog, {barRed, g, b}, {QString::number(r), QString::number(g), QString::number(b)});
    QCOMPARE(dialog->Frame3->backColor(), ColorValue(swatch));
}

void TestOptionsColor::typedComponent_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bar");
    QTest::addColumn<QString>("shown");
    // HScroll1 stands at 20 before.
    QTest::newRow("300") << "300" << 20 << "300";
    // Text that gives no component from 0 to 255 stays as typed, and the bar keeps its 20.
    QTest::newRow("-1") << "-1" << 20 << "-1";
    QTest::newRow("abc") << "abc" << 20 << "abc";
    QTest::newRow("empty") << "" << 20 << "";
    QTest::newRow("beyond 16 bits") << "40000" << 20 << "40000";
    // A fraction is rounded to the nearest whole number, 12.6 to 13, and the box then shows the
    // number taken.
    QTest::newRow("12.6 is rewritten") << "12.6" << 13 << "13";
    QTest::newRow("blanks are rewritten") << " 7 " << 7 << "7";
    QTest::newRow("255") << "255" << 255 << "255";
    QTest::newRow("0") << "0" << 0 << "0";
}

void TestOptionsColor::typedComponent()
{
    QFETCH(QString, text);
    QFETCH(int, bar);
    QFETCH(QString, shown);
    OptionsFixture f;
    f.form.state().r = 20;
    f.form.state().g = 1;
    frmOptions *dialog = f.open();
    // setText() replaces the whole text in one change, so the dialog never sees the partial texts
    // that typing would produce.
    dialog->Text3->setText(text);
    QCOMPARE(dialog->HScroll1->value(), bar);
    QCOMPARE(dialog->Text3->text(), shown);
    QCOMPARE(dialog->Frame3->backColor(), colorValue(bar, 1, 0));
    // Unusable input is passed over silently, even 40000, which is too large for the qint16 that
    // the state stores.
    QVERIFY(f.test.messages.shown.isEmpty());
}

void TestOptionsColor::typingAFraction()
{
    OptionsFixture f;
    f.form.state().r = 200;
    frmOptions *dialog = f.open();
    dialog->Text3->clear();
    // Each key is a change of its own, so the box passes through "12." on the way. If that were
    // rewritten to "12" at once, the 6 would make it 126 instead of 12.6.
    QTest::keyClicks(dialog->Text3, QStringLiteral("12.6"));
    QCOMPARE(dialog->HScroll1->value(), 13);
    QCOMPARE(dialog->Text3->text(), QStringLiteral("13"));
    // Typing goes on at the end of the rewritten text.
    QTest::keyClick(dialog->Text3, '0');
    // The new digit must follow the 13. With the cursor at the start the box would read 013 and
    // the bar would stay at 13.
    QCOMPARE(dialog->HScroll1->value(), 130);
    QCOMPARE(dialog->Frame3->backColor(), colorValue(130, 0, 0));
}

void TestOptionsColor::draggingFollowsContinuously()
{
    OptionsFixture f;
    f.form.state().r = 1;
    frmOptions *dialog = f.open();
    QScrollBar *bar = dialog->HScroll2;
    const QRect thumb = subControl(bar, QStyle::SC_ScrollBarSlider);
    const QRect groove = subControl(bar, QStyle::SC_ScrollBarGroove);
    // Without free room in the groove the drag steps below would be zero pixels long and the
    // values could not grow.
    QVERIFY(thumb.isValid() && groove.width() > thumb.width());

    QPoint at = thumb.center();
    sendMouse(bar, QEvent::MouseButtonPress, at, Qt::LeftButton);
    QVERIFY(bar->isSliderDown());
    QList<int> seen;
    for (int step = 0; step < 3; ++step) {
        // A quarter of the thumb's free travel per step: three steps end at three quarters, short
        // of the maximum, so each one can still raise the value.
        at += QPoint((groove.width() - thumb.width()) / 4, 0);
        sendMouse(bar, QEvent::MouseMove, at, Qt::LeftButton);
        // Still held: the box and the swatch already follow.
        QVERIFY(bar->isSliderDown());
        QCOMPARE(dialog->Text4->text(), QString::number(bar->value()));
        QCOMPARE(dialog->Frame3->backColor(), colorValue(1, bar->value(), 0));
        seen << bar->value();
    }
    sendMouse(bar, QEvent::MouseButtonRelease, at, Qt::NoButton);
    // Strictly rising values show that the bar followed every move instead of jumping once.
    QVERIFY(seen.at(0) > 0 && seen.at(0) < seen.at(1) && seen.at(1) < seen.at(2));
}

void TestOptionsColor::troughAndArrowClicks()
{
    OptionsFixture f;
    f.form.state().b = 100;
    frmOptions *dialog = f.open();
    QScrollBar *bar = dialog->HScroll3;
    const QRect thumb = subControl(bar, QStyle::SC_ScrollBarSlider);
    const QRect addPage = subControl(bar, QStyle::SC_ScrollBarAddPage);
    QVERIFY(!addPage.isEmpty());
    // The click lands near the far end of the trough, well past the thumb, yet moves the bar by
    // one page, 100 + 16 = 116, and not to the place clicked.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(addPage.right() - 2, thumb.center().y()));
    QCOMPARE(bar->value(), 116);
    QCOMPARE(dialog->Text5->text(), QStringLiteral("116"));
    // The arrow at the low end takes off a single step, 116 - 1 = 115.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, subControl(bar, QStyle::SC_ScrollBarSubLine).center());
    QCOMPARE(bar->value(), 115);
    QCOMPARE(dialog->Frame3->backColor(), colorValue(0, 0, 115));
}

void TestOptionsColor::colorDialog_data()
{
    QTest::addColumn<QList<std::optional<QColor>>>("answers");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");
    QTest::addColumn<QList<QColor>>("opened"); // the colour each colour dialog opens at
    // The settings dialog opens with the fill colour 10, 20, 30.
    const QColor fill(10, 20, 30);
    QTest::newRow("picked C08040") << QList<std::optional<QColor>>{QColor(64, 128, 192)} << 64 << 128 << 192
                                   << QList<QColor>{fill};
    QTest::newRow("cancelled first: nothing changes")
        << QList<std::optional<QColor>>{std::nullopt} << 10 << 20 << 30 << QList<QColor>{fill};
    // The second request starts from the colour just picked, and cancelling it keeps 1, 2, 3
    // instead of going back to the fill colour.
    QTest::newRow("cancelled later: last picked") << QList<std::optional<QColor>>{QColor(1, 2, 3), std::nullopt} << 1
                                                  << 2 << 3 << QList<QColor>{fill, QColor(1, 2, 3)};
    QTest::newRow("picked twice") << QList<std::optional<QColor>>{QColor(1, 2, 3), QColor(250, 0, 7)} << 250 << 0 << 7
                                  << QList<QColor>{fill, QColor(1, 2, 3)};
}

void TestOptionsColor::colorDialog()
{
    QFETCH(QList<std::optional<QColor>>, answers);
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);
    QFETCH(QList<QColor>, opened);
    OptionsFixture f;
    f.form.state().r = 10;
    f.form.state().g = 20;
    f.form.state().b = 30;
    f.test.dialogs.colorAnswers = answers;
    frmOptions *dialog = f.open();
    // One click for each queued answer, a cancelled one included. The queue must be empty
    // afterwards, or some click did not ask for a colour.
    for (qsizetype i = 0; i < answers.size(); ++i)
        QTest::mouseClick(dialog->Frame3, Qt::LeftButton);
    QVERIFY(f.test.dialogs.colorAnswers.isEmpty());
    QCOMPARE(f.test.dialogs.colorRequests, opened);
    compareColor(dialog, {red, green, blue}, {QString::number(red), QString::number(green), QString::number(blue)});
    QCOMPARE(dialog->Frame3->backColor(), colorValue(red, green, blue));
}

void TestOptionsColor::colorDialogOpensAtTheColourUnderEdit()
{
    OptionsFixture f;
    // One answer is for the first dialog, the two cancellations are for the two clicks in the
    // dialog opened after it.
    f.test.dialogs.colorAnswers = {QColor(9, 9, 9), std::nullopt, std::nullopt};
    frmOptions *dialog = f.open();
    QTest::mouseClick(dialog->Frame3, Qt::LeftButton);
    dialog->cmdCancel->click();
    OptionsFixture::settle();

    // The fill colour was black, so the new dialog's swatch shows the menu-text colour; the colour
    // dialog opens at black, not at the 9, 9, 9 picked in the dialog cancelled before, and
    // cancelling it leaves everything as it was.
    dialog = f.open();
    QCOMPARE(dialog->Frame3->backColor(), SystemColor::MenuText);
    QTest::mouseClick(dialog->Frame3, Qt::LeftButton);
    QCOMPARE(f.test.dialogs.colorRequests.constLast(), QColor(0, 0, 0));
    QCOMPARE(dialog->Frame3->backColor(), SystemColor::MenuText);
    compareColor(dialog, {0, 0, 0}, {"0", "0", "0"});

    // A component typed in its box is part of the colour under edit.
    dialog->Text4->setText(QStringLiteral("77"));
    QTest::mouseClick(dialog->Frame3, Qt::LeftButton);
    // The request follows the components, 0, 77, 0, and no longer the black that the dialog was
    // opened with.
    QCOMPARE(f.test.dialogs.colorRequests.constLast(), QColor(0, 77, 0));
    compareColor(dialog, {0, 77, 0}, {"0", "77", "0"});
    QCOMPARE(dialog->Frame3->backColor(), colorValue(0, 77, 0));
}

QTEST_MAIN(TestOptionsColor)
#include "tst_options_color.moc"
