/*
 * Opens the settings dialog over a main window, edits its size and colour fields, and checks what
 * Apply, OK, Cancel, Esc or the close box leaves behind. The tests build a fixture, open the
 * dialog through the menu, change fields, press a button, then compare program state, canvas,
 * window title and the list of shown messages. An accepted click must change state and canvas
 * together, while a refused size must leave both as they were. The option chosen in the dialog is
 * the exception: it reaches the state at the click on the option, even if Apply fails or the
 * dialog is cancelled.
 */
#include "options_fixture.h"

#include "picture/canvas.h"
#include "widgets/image_control.h"

#include <QApplication>
#include <QPalette>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>

namespace {
// Compared as whole texts, so the wording tells which step refused. This one comes from boxes that
// give no usable size; ColorMessage also appears when both numbers are in range but the canvas
// cannot be composed at that size.
const QString SizeMessage = QStringLiteral("ディスプレイサイズの設定が間違っています");
const QString ColorMessage = QStringLiteral("背景カラーの設定が間違っています");
// Must differ from the fill colours used below, because compareState tells picture from fill by
// this colour alone.
const QColor Green(0, 160, 0);

// Keys go where the focus is, in an active window.
bool activate(QWidget *window)
{
    // Activation is only a request to the window system, so the result comes from waiting. Callers
    // must check it: without an active window the key tests would prove nothing.
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}
} // namespace

// The main window holds a green 400 × 200 picture composed at 1024 × 768 on dark grey, with the
// custom boxes at 1600 × 900.
struct ApplyFixture : OptionsFixture {
    QString picture;

    // Size and colours are set before GetFile, which composes the canvas from them. The custom
    // size and the option come afterwards, since they matter only once the dialog opens: with
    // option 5 the custom boxes give the size, while 2 and 3 are the presets 800 x 600 and 1024 x
    // 768.
    ApplyFixture(qint16 option)
    {
        picture = writePicture(test.path(QStringLiteral("wide.png")), solidPicture(400, 200, Green));
        form.state().xx = 1024;
        form.state().yy = 768;
        form.state().r = form.state().g = form.state().b = 40;
        // The canvas keeps a back colour of its own beside the three numbers in the state, so both
        // must be set to agree.
        form.Picture2->setBackColor(colorValue(40, 40, 40));
        form.GetFile(picture);
        form.state().sx = 1600;
        form.state().sy = 900;
        form.state().chk = option;
    }

    // The size follows the path with no space between, as in "/tmp/wide.png(800x600)".
    QString title(int width, int height) const { return picture + QStringLiteral("(%1x%2)").arg(width).arg(height); }

    // The target size, custom size and fill colour of the main window, and what its canvas shows.
    void compareState(QSize target, QSize custom, QColor fill, const QString &windowTitle)
    {
        // A failed QCOMPARE returns from this helper only, so the calling test runs on and may
        // report further failures that follow from the first.
        QCOMPARE(QSize(form.state().xx, form.state().yy), target);
        QCOMPARE(QSize(form.state().sx, form.state().sy), custom);
        QCOMPARE(QColor(form.state().r, form.state().g, form.state().b), fill);
        QCOMPARE(form.Picture2->drawableSize(), target);
        // The composed picture covers the whole target, strips included; it does not keep the 400
        // x 200 of the file.
        QCOMPARE(form.Image1->picture().size(), target);
        // No target here has the picture's proportions, so its corner is always a strip of fill.
        const QImage canvas = form.Picture2->snapshot();
        QCOMPARE(canvas.pixelColor(0, 0), fill);
        // Integer halves stay inside even a one-pixel target: for 1 x 768 this reads pixel (0,
        // 384), and for 32768 x 1 pixel (16384, 0).
        QCOMPARE(canvas.pixelColor(target.width() / 2, target.height() / 2), Green);
        QCOMPARE(form.windowTitle(), windowTitle);
    }
};

// Each test makes its own fixture, so no window, state or message list carries over. The
// application palette outlives a fixture, so the test that changes it has to put it back.
class TestOptionsApply : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void presetApplyStaysOpen();
    void custom_data();
    void custom();
    void boundsComeFromTheSpinners();
    void sizeTheCanvasCannotHold();
    void sizeTheCanvasCannotHoldWithoutPicture();
    void presetWithOverlongCustomBox();
    void presetAfterACustomApplyWithOverlongBox();
    void rejectedTextColorBox();
    void untouchedBlackCopiesTheSystemColor();
    void untouchedBlackStaysBlackInADarkTheme();
    void okAfterAMessageStaysOpen();
    void enterPressesTheFocusedButtonOnly();
    void escIsCancel_data();
    void escIsCancel();
    void closingWritesNothing_data();
    void closingWritesNothing();
};

void TestOptionsApply::presetApplyStaysOpen()
{
    ApplyFixture f(5);
    // Confirms the starting point, so that later differences can only come from the dialog.
    f.compareState({1024, 768}, {1600, 900}, QColor(40, 40, 40), f.title(1024, 768));
    frmOptions *dialog = f.open();
    QTest::mouseClick(dialog->Option2, Qt::LeftButton);
    dialog->Text3->setText(QStringLiteral("200"));
    dialog->Text4->setText(QStringLiteral("10"));
    dialog->Text5->setText(QStringLiteral("0"));
    dialog->cmdApply->click();
    QVERIFY(f.test.messages.shown.isEmpty());
    // The greyed custom boxes are remembered too.
    f.compareState({800, 600}, {1600, 900}, QColor(200, 10, 0), f.title(800, 600));
    QCOMPARE(f.form.Picture2->backColor(), colorValue(200, 10, 0));
    QVERIFY(dialog->isVisible());

    // It can be applied again.
    QTest::mouseClick(dialog->Option3, Qt::LeftButton);
    // Only the option changed since the first Apply. The colour boxes still hold 200, 10, 0, so
    // the fill must come out the same.
    dialog->cmdApply->click();
    f.compareState({1024, 768}, {1600, 900}, QColor(200, 10, 0), f.title(1024, 768));
}

void TestOptionsApply::custom_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QSize>("size");
    QTest::newRow("1920 x 1200") << "1920"
                                 << "1200" << true << QSize(1920, 1200);
    // Only the leading number of the text counts; what follows it is ignored.
    QTest::newRow("800px") << "800px"
                           << "600" << true << QSize(800, 600);
    // A comma ends the number, so the width is 1 and not 1024.
    QTest::newRow("1,024") << "1,024"
                           << "768" << true << QSize(1, 768);
    // Halves go to the even neighbour: 1024.5 gives 1024 and 1025.5 gives 1026. Plain rounding up
    // would give 1025 for the width.
    QTest::newRow("halves") << "1024.5"
                            << "1025.5" << true << QSize(1024, 1026);
    // Both limits are inclusive. Only one side is at the upper limit, since 32768 x 32768 passes
    // the range check but cannot be composed.
    QTest::newRow("both ends") << "32768"
                               << "1" << true << QSize(32768, 1);
    QTest::newRow("both ends the other way") << "1"
                                             << "32768" << true << QSize(1, 32768);
    // Refused rows carry an empty QSize, which custom() never reads; it compares with the earlier
    // state instead.
    QTest::newRow("empty width") << ""
                                 << "600" << false << QSize();
    QTest::newRow("zero width") << "0"
                                << "600" << false << QSize();
    QTest::newRow("-1 height") << "800"
                               << "-1" << false << QSize();
    QTest::newRow("32769 width") << "32769"
                                 << "600" << false << QSize();
    QTest::newRow("32769 height") << "800"
                                  << "32769" << false << QSize();
    // Larger than a 32-bit integer can hold, yet it must end in the same size message as the other
    // refused rows.
    QTest::newRow("beyond 32 bits") << "99999999999"
                                    << "600" << false << QSize();
}

void TestOptionsApply::custom()
{
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(bool, accepted);
    QFETCH(QSize, size);
    ApplyFixture f(5);
    frmOptions *dialog = f.open();
    dialog->Text1->setText(width);
    dialog->Text2->setText(height);
    // A valid colour goes along with each size, so a refused row also shows that the colour was
    // not taken on its own: red stays 40.
    dialog->Text3->setText(QStringLiteral("90"));
    dialog->cmdApply->click();
    if (accepted) {
        QVERIFY(f.test.messages.shown.isEmpty());
        // An accepted custom size becomes both the target and the remembered custom size.
        f.compareState(size, size, QColor(90, 40, 40), f.title(size.width(), size.height()));
        QCOMPARE(dialog->sizeChoice().usrx, size.width());
        QCOMPARE(dialog->sizeChoice().usry, size.height());
    } else {
        QCOMPARE(f.test.messages.shown, QStringList{SizeMessage});
        // Nothing of the click remains: the target size is the one from before.
        f.compareState({1024, 768}, {1600, 900}, QColor(40, 40, 40), f.title(1024, 768));
        QVERIFY(dialog->isVisible());
    }
}

// Narrows the height spinner to 10–700 and tries both sides of its upper limit: 701 is refused,
// 700 accepted. A limit fixed in the dialog's own check would let 701 through.
void TestOptionsApply::boundsComeFromTheSpinners()
{
    ApplyFixture f(5);
    frmOptions *dialog = f.open();
    dialog->UpDown2->setRange(10, 700);
    dialog->Text1->setText(QStringLiteral("800"));
    dialog->Text2->setText(QStringLiteral("701"));
    dialog->cmdApply->click();
    QCOMPARE(f.test.messages.shown, QStringList{SizeMessage});
    dialog->Text2->setText(QStringLiteral("700"));
    dialog->cmdApply->click();
    // Still the one message from the refused 701; the second Apply added none.
    QCOMPARE(f.test.messages.shown.size(), 1);
    QCOMPARE(f.form.state().yy, 700);
}

// Each side is within its limit, so the size check passes, but 32768 x 32768 is 1,073,741,824
// pixels and composing fails. The target size then goes back to 1024 x 768, while the new blue
// value and the custom size stay.
void TestOptionsApply::sizeTheCanvasCannotHold()
{
    ApplyFixture f(5);
    frmOptions *dialog = f.open();
    dialog->Text1->setText(QStringLiteral("32768"));
    dialog->Text2->setText(QStringLiteral("32768"));
    dialog->Text5->setText(QStringLiteral("77"));
    dialog->cmdOK->click();
    QCOMPARE(f.test.messages.shown, QStringList{ColorMessage});
    QVERIFY(dialog->isVisible());
    // The colour is taken, but the canvas is composed again at the size it could hold, so the
    // wallpaper and later pictures keep working.
    f.compareState({1024, 768}, {32768, 32768}, QColor(40, 40, 77), f.title(1024, 768));
    f.form.GetFile(f.picture);
    QVERIFY(!f.form.Image1->isHidden());
}

void TestOptionsApply::sizeTheCanvasCannotHoldWithoutPicture()
{
    // With nothing composed yet the size would slip through and make every later picture fail.
    OptionsFixture f;
    f.form.state().xx = 1024;
    f.form.state().yy = 768;
    f.form.state().chk = 5;
    frmOptions *dialog = f.open();
    dialog->Text1->setText(QStringLiteral("32768"));
    dialog->Text2->setText(QStringLiteral("32768"));
    dialog->cmdOK->click();
    QCOMPARE(f.test.messages.shown, QStringList{ColorMessage});
    QCOMPARE(QSize(f.form.state().xx, f.form.state().yy), QSize(1024, 768));
    const QString picture = writePicture(f.test.path(QStringLiteral("p.png")), solidPicture(40, 30, Green));
    // Loading composes at the size in the state, so this would fail if the refused size had stayed
    // there.
    f.form.GetFile(picture);
    QVERIFY(!f.form.Image1->isHidden());
    QCOMPARE(f.form.Picture2->drawableSize(), QSize(1024, 768));
}

// The custom boxes are read even when a preset is chosen, because their size is remembered too. A
// number too large in a greyed box therefore refuses the whole Apply, including the valid red of
// 90.
void TestOptionsApply::presetWithOverlongCustomBox()
{
    ApplyFixture f(5);
    frmOptions *dialog = f.open();
    dialog->Text1->setText(QStringLiteral("99999999999"));
    QTest::mouseClick(dialog->Option1, Qt::LeftButton);
    dialog->Text3->setText(QStringLiteral("90"));
    dialog->cmdApply->click();
    QCOMPARE(f.test.messages.shown, QStringList{SizeMessage});
    // The message says the size failed, so nothing of it is kept: the target size, the rest and the
    // canvas are as they were.
    QCOMPARE(QSize(f.form.state().xx, f.form.state().yy), QSize(1024, 768));
    QCOMPARE(QSize(f.form.state().sx, f.form.state().sy), QSize(1600, 900));
    QCOMPARE(f.form.state().r, qint16(40));
    QCOMPARE(f.form.Picture2->drawableSize(), QSize(1024, 768));
    QCOMPARE(f.form.Picture2->backColor(), colorValue(40, 40, 40));
    QCOMPARE(f.form.windowTitle(), f.title(1024, 768));
}

// Here an earlier Apply has already changed the size, so a refused one must fall back to 1200 x
// 700, the last accepted size, and not to the values the fixture began with.
void TestOptionsApply::presetAfterACustomApplyWithOverlongBox()
{
    ApplyFixture f(5);
    frmOptions *dialog = f.open();
    dialog->Text1->setText(QStringLiteral("1200"));
    dialog->Text2->setText(QStringLiteral("700"));
    dialog->cmdApply->click();
    f.compareState({1200, 700}, {1200, 700}, QColor(40, 40, 40), f.title(1200, 700));

    dialog->Text1->setText(QStringLiteral("99999999999"));
    QTest::mouseClick(dialog->Option2, Qt::LeftButton);
    dialog->cmdApply->click();
    QCOMPARE(f.test.messages.shown, QStringList{SizeMessage});
    // What is shown, what is composed next and what would be stored all stay 1200 x 700.
    f.compareState({1200, 700}, {1200, 700}, QColor(40, 40, 40), f.title(1200, 700));
    // Composes afresh from the state, which would bring out a preset size left there by the
    // refused Apply.
    f.form.GetFile(f.picture);
    f.compareState({1200, 700}, {1200, 700}, QColor(40, 40, 40), f.title(1200, 700));
    // The option was stored when Option2 was clicked, so the failed Apply does not undo it.
    QCOMPARE(f.form.state().chk, qint16(2));
}

// A colour component ends at 255, so 300 is refused and red stays 40 in both state and canvas.
// Only that outcome is checked, not whether a message appears.
void TestOptionsApply::rejectedTextColorBox()
{
    ApplyFixture f(3);
    frmOptions *dialog = f.open();
    dialog->Text3->setText(QStringLiteral("300"));
    dialog->cmdApply->click();
    QCOMPARE(f.form.state().r, qint16(40));
    QCOMPARE(f.form.Picture2->backColor(), colorValue(40, 40, 40));
}

// With 0, 0, 0 stored and no colour field touched, Apply gives the canvas the system's menu text
// colour, while the stored numbers stay 0. The fixture's grey back colour is left in place, so the
// change can be seen.
void TestOptionsApply::untouchedBlackCopiesTheSystemColor()
{
    ApplyFixture f(3);
    f.form.state().r = f.form.state().g = f.form.state().b = 0;
    frmOptions *dialog = f.open();
    dialog->cmdApply->click();
    QCOMPARE(f.form.Picture2->backColor(), SystemColor::MenuText);
    QCOMPARE(f.form.Picture2->snapshot().pixelColor(0, 0), toQColor(SystemColor::MenuText));
    QCOMPARE(QColor(f.form.state().r, f.form.state().g, f.form.state().b), QColor(0, 0, 0));
}

void TestOptionsApply::untouchedBlackStaysBlackInADarkTheme()
{
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    for (const auto &[role, colour] :
         {std::pair{QPalette::Window, QColor(49, 54, 59)}, std::pair{QPalette::WindowText, QColor(239, 240, 241)},
          std::pair{QPalette::Base, QColor(35, 38, 41)}, std::pair{QPalette::Text, QColor(239, 240, 241)},
          std::pair{QPalette::Button, QColor(49, 54, 59)}, std::pair{QPalette::ButtonText, QColor(239, 240, 241)}})
        dark.setColor(role, colour);
    // Set before the fixture exists, so that its windows are created under the dark theme. Text is
    // nearly white here; a fill that followed the palette's text colour would turn light.
    QApplication::setPalette(dark);
    // Runs on any way out of the test, including the early return of a failed QCOMPARE, so later
    // tests get the former palette back.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });

    // A first run: the fill is 0, 0, 0 and the canvas black.
    ApplyFixture f(3);
    f.form.state().r = f.form.state().g = f.form.state().b = 0;
    f.form.Picture2->setBackColor(colorValue(0, 0, 0));
    frmOptions *dialog = f.open();
    const QImage swatch = dialog->Frame3->grab().toImage();
    QCOMPARE(swatch.pixelColor(swatch.width() / 2, swatch.height() / 2), QColor(0, 0, 0));
    dialog->cmdOK->click();
    QVERIFY(f.test.messages.shown.isEmpty());
    // The strips of the wallpaper, the swatch and the numbers that are stored all say black.
    QCOMPARE(f.form.Picture2->snapshot().pixelColor(0, 0), QColor(0, 0, 0));
    QCOMPARE(QColor(f.form.state().r, f.form.state().g, f.form.state().b), QColor(0, 0, 0));
}

void TestOptionsApply::okAfterAMessageStaysOpen()
{
    ApplyFixture f(5);
    frmOptions *dialog = f.open();
    dialog->Text1->setText(QStringLiteral("0"));
    dialog->cmdOK->click();
    QCOMPARE(f.test.messages.shown, QStringList{SizeMessage});
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->Text1->text(), QStringLiteral("0"));
    dialog->Text1->setText(QStringLiteral("1280"));
    dialog->cmdOK->click();
    QVERIFY(dialog->isHidden());
    // OK only hides the dialog at once; its deletion is posted as an event. Until that is
    // delivered, frmOptionsWindow still points to it.
    OptionsFixture::settle();
    QVERIFY(f.form.frmOptionsWindow.isNull());
    // The height of 900 comes from Text2, which still holds the remembered custom height.
    f.compareState({1280, 900}, {1280, 900}, QColor(40, 40, 40), f.title(1280, 900));
}

void TestOptionsApply::enterPressesTheFocusedButtonOnly()
{
    ApplyFixture f(5);
    frmOptions *dialog = f.open();
    QVERIFY(activate(dialog));
    dialog->Text1->setText(QStringLiteral("0"));
    // Enter in a box presses no button: Apply with a width of 0 would show the size message.
    dialog->Text1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dialog->Text1, Qt::Key_Return);
    QTest::keyClick(dialog->Text1, Qt::Key_Enter);
    QVERIFY(f.test.messages.shown.isEmpty());
    QVERIFY(dialog->isVisible());
    // On a button, Enter presses that button.
    dialog->cmdApply->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dialog->cmdApply, Qt::Key_Return);
    QCOMPARE(f.test.messages.shown.size(), 1);
    dialog->Text1->setText(QStringLiteral("800"));
    dialog->Text2->setText(QStringLiteral("600"));
    dialog->cmdOK->setFocus(Qt::TabFocusReason);
    // OK may delete the dialog while events are processed, so the wait below goes through a
    // guarded pointer and accepts either a deleted or a hidden dialog.
    QPointer<frmOptions> alive(dialog);
    QTest::keyClick(dialog->cmdOK, Qt::Key_Enter);
    QTRY_VERIFY(alive.isNull() || !alive->isVisible());
    QCOMPARE(f.form.state().xx, 800);
    QCOMPARE(f.form.state().yy, 600);
}

// The rows are object names that escIsCancel looks up with findChild, so they must match the names
// the dialog gives its widgets.
void TestOptionsApply::escIsCancel_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("in a box") << "Text1";
    QTest::newRow("on OK") << "cmdOK";
    QTest::newRow("on a scroll bar") << "HScroll2";
}

void TestOptionsApply::escIsCancel()
{
    QFETCH(QString, focus);
    ApplyFixture f(5);
    // A copy taken before the dialog opens, so the comparisons at the end do not read the live
    // state on both sides.
    const ProgramState before = f.form.state();
    frmOptions *dialog = f.open();
    QVERIFY(activate(dialog));
    dialog->Text1->setText(QStringLiteral("1920"));
    // Leaves a colour edit pending beside the size edit, so that Esc has both to discard.
    dialog->HScroll1->setValue(200);
    auto *target = dialog->findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus(Qt::TabFocusReason);
    QPointer<frmOptions> alive(dialog);
    QTest::keyClick(target, Qt::Key_Escape);
    QTRY_VERIFY(alive.isNull() || !alive->isVisible());
    // As Cancel: nothing written, no message.
    QVERIFY(f.test.messages.shown.isEmpty());
    QCOMPARE(f.form.state().xx, before.xx);
    QCOMPARE(f.form.state().sx, before.sx);
    QCOMPARE(f.form.state().r, before.r);
}

void TestOptionsApply::closingWritesNothing_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Cancel") << false;
    QTest::newRow("close box") << true;
}

void TestOptionsApply::closingWritesNothing()
{
    QFETCH(bool, closeBox);
    ApplyFixture f(5);
    frmOptions *dialog = f.open();
    QTest::mouseClick(dialog->Option2, Qt::LeftButton);
    dialog->Text1->setText(QStringLiteral("12"));
    dialog->Text3->setText(QStringLiteral("99"));
    if (closeBox)
        dialog->close();
    else
        dialog->cmdCancel->click();
    OptionsFixture::settle();
    QVERIFY(f.form.frmOptionsWindow.isNull());
    // Closing discards the typed values but not the option, which was stored at its click.
    QCOMPARE(f.form.state().chk, qint16(2));
    f.compareState({1024, 768}, {1600, 900}, QColor(40, 40, 40), f.title(1024, 768));

    // The reopened dialog starts from the stored option and custom size: Option2 brings 800 x 600
    // although the target is still 1024 x 768, and the width box shows 1600 again instead of the
    // discarded 12.
    dialog = f.open();
    QVERIFY(dialog->Option2->isChecked());
    QCOMPARE(dialog->sizeChoice().setx, 800);
    QCOMPARE(dialog->sizeChoice().sety, 600);
    QCOMPARE(dialog->Text1->text(), QStringLiteral("1600"));
}

QTEST_MAIN(TestOptionsApply)
#include "tst_options_apply.moc"
