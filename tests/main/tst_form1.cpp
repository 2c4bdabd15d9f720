/*
 * Checks the main window's starting state, its keyboard handling and the rules that switch its
 * commands on and off. Tests build their own Form1 on a TestPlatform, so nothing carries over from
 * one to the next. Layout and menus are compared with tables, one row per control or action, found
 * by object name. The keyboard tests show the form and wait until it is active before sending
 * keys, and read the results from the focus widget, the recorded help and dialog requests, or
 * signal spies.
 */
#include "main/form1.h"
#include "widgets/image_control.h"
#include "test_platform.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

class TestForm1 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void window();
    // Qt Test pairs a slot with its table by the _data suffix and runs it once per row. The two
    // names have to stay in step, or QFETCH finds no data.
    void controls_data();
    void controls();
    void menus_data();
    void menus();
    void focusOrder();
    void keysForHelpAndButtons();
    void checkList_data();
    void checkList();
    void shortcutsActOnlyWhileEnabled();
};

void TestForm1::window()
{
    TestPlatform test;
    Form1 form(test.platform());
    QCOMPARE(form.windowTitle(), QStringLiteral("Pellavo"));
    QCOMPARE(form.centralWidget()->size(), QSize(425, 254));
    // Equal minimum and maximum sizes mean that the user cannot resize the window, which goes with
    // the missing maximize button.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);
    // QIcon may return a smaller pixmap than asked for, and an empty one for a null icon, so
    // equality shows that the icon really fills 32 pixels.
    QCOMPARE(form.windowIcon().pixmap(32, 32).size(), QSize(32, 32));
    QCOMPARE(form.state().xx, 0);
    QCOMPARE(form.state().chk, qint16(0));
    // Checked while compiling: changing the width of one of these fields breaks the build instead
    // of failing a run. decltype of a plain member access gives the declared type, without a
    // reference.
    static_assert(
        std::is_same_v<
            decltype(form.state().xx),
            qint32> && std::is_same_v<decltype(form.state().r), qint16> && std::is_same_v<decltype(form.state().chk), qint16> && std::is_same_v<decltype(form.state().sy), qint32>);
}

// Places are relative to the parent named in the row. Image1 at (24, 16) in Frame2 at (136, 72) in
// Frame1 at (16, 8) therefore lies at (176, 96) in the client area.
void TestForm1::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("ExitBtn") << "ExitBtn"
                             << "client"
                             << "終了(&X)" << QRect(32, 176, 89, 25) << true << false;
    QTest::newRow("DelBtn") << "DelBtn"
                            << "client"
                            << "壁紙の削除" << QRect(32, 136, 89, 25) << true << false;
    QTest::newRow("Frame1") << "Frame1"
                            << "client"
                            << " 壁紙の設定 " << QRect(16, 8, 393, 233) << true << false;
    QTest::newRow("Combo2") << "Combo2"
                            << "Frame1"
                            << "" << QRect(128, 48, 249, 20) << true << true;
    QTest::newRow("Frame2") << "Frame2"
                            << "Frame1"
                            << "" << QRect(136, 72, 209, 145) << true << false;
    QTest::newRow("Image1") << "Image1"
                            << "Frame2"
                            << "" << QRect(24, 16, 160, 120) << true << false;
    QTest::newRow("SelBtn") << "SelBtn"
                            << "Frame1"
                            << "壁紙の選択(&B)" << QRect(16, 24, 89, 25) << true << false;
    // Disabled at the start, when no picture has been loaded.
    QTest::newRow("SetBtn") << "SetBtn"
                            << "Frame1"
                            << "壁紙に設定" << QRect(16, 88, 89, 25) << false << false;
}

void TestForm1::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QString, caption);
    QFETCH(QRect, place);
    QFETCH(bool, enabled);
    QFETCH(bool, hidden);
    TestPlatform test;
    Form1 form(test.platform());
    auto *widget = form.findChild<QWidget *>(name);
    // findChild returns null for an unknown name; stopping here keeps the lines below from using
    // it.
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->geometry(), place);
    QCOMPARE(widget->isEnabled(), enabled);
    // The form is not shown in this test, so isVisible() would be false even for controls meant to
    // be seen. isHidden() tells whether the control itself is marked hidden.
    QCOMPARE(widget->isHidden(), hidden);
    // Captions are compared for push buttons and group boxes only; the empty caption in the Combo2
    // and Image1 rows is never looked at.
    if (auto *button = qobject_cast<QPushButton *>(widget))
        QCOMPARE(button->text(), caption);
    if (auto *frame = qobject_cast<QGroupBox *>(widget))
        QCOMPARE(frame->title(), caption);
}

// An empty caption marks a separator, and a default QKeySequence means that the action has no
// shortcut. Saving, deleting and clearing start disabled.
void TestForm1::menus_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("IDM_OPEN") << "IDM_OPEN"
                              << "IDM_FILE"
                              << "開く(&O)..." << QKeySequence(QStringLiteral("Ctrl+O")) << true;
    QTest::newRow("IDM_SAVE") << "IDM_SAVE"
                              << "IDM_FILE"
                              << "別名で保存(&A)..." << QKeySequence(QStringLiteral("Ctrl+S")) << false;
    QTest::newRow("separator01") << "separator01"
                                 << "IDM_FILE"
                                 << "" << QKeySequence() << true;
    QTest::newRow("IDM_EXIT") << "IDM_EXIT"
                              << "IDM_FILE"
                              << "終了(&X)" << QKeySequence() << true;
    QTest::newRow("IDM_SET") << "IDM_SET"
                             << "IDM_OPTION"
                             << "設定(&S)..." << QKeySequence() << true;
    QTest::newRow("separator02") << "separator02"
                                 << "IDM_OPTION"
                                 << "" << QKeySequence() << true;
    QTest::newRow("IDM_SORT") << "IDM_SORT"
                              << "IDM_OPTION"
                              << "ファイルのソート(&S)" << QKeySequence() << true;
    QTest::newRow("IDM_DELETE") << "IDM_DELETE"
                                << "IDM_OPTION"
                                << "ファイルをリストから削除(&D)" << QKeySequence() << false;
    QTest::newRow("IDM_CLEAR") << "IDM_CLEAR"
                               << "IDM_OPTION"
                               << "ファイル履歴のクリア(&C)" << QKeySequence() << false;
    QTest::newRow("IDM_TOPIC") << "IDM_TOPIC"
                               << "IDM_HELP"
                               << "トピックの検索(&I)" << QKeySequence(Qt::Key_F1) << true;
    QTest::newRow("IDM_ABOUT") << "IDM_ABOUT"
                               << "IDM_HELP"
                               << "ﾊﾞｰｼﾞｮﾝ情報(&A)..." << QKeySequence() << true;
}

void TestForm1::menus()
{
    QFETCH(QString, name);
    QFETCH(QString, menu);
    QFETCH(QString, caption);
    QFETCH(QKeySequence, shortcut);
    QFETCH(bool, enabled);
    TestPlatform test;
    Form1 form(test.platform());
    const QList<QAction *> bar = form.menuBar()->actions();
    // A wrong count ends the test here, before at() could go past the end of the list.
    QCOMPARE(bar.size(), 3);
    QCOMPARE(bar.at(0)->text(), QStringLiteral("ﾌｧｲﾙ(&F)"));
    QCOMPARE(bar.at(1)->text(), QStringLiteral("ｵﾌﾟｼｮﾝ(&O)"));
    QCOMPARE(bar.at(2)->text(), QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    auto *owner = form.findChild<QMenu *>(menu);
    QVERIFY(owner);
    auto *action = form.findChild<QAction *>(name);
    QVERIFY(action);
    // findChild searches the whole form, so this is what ties the action to its own menu.
    QVERIFY(owner->actions().contains(action));
    QCOMPARE(action->isSeparator(), caption.isEmpty());
    QCOMPARE(action->text(), caption);
    QCOMPARE(action->shortcut(), shortcut);
    QCOMPARE(action->isEnabled(), enabled);
    // The sort command is the only one in the table that carries a check mark, and it starts
    // unchecked.
    QCOMPARE(action->isCheckable(), name == QLatin1String("IDM_SORT"));
    QVERIFY(!action->isChecked());
}

void TestForm1::focusOrder()
{
    TestPlatform test;
    Form1 form(test.platform());
    // Tab passes over disabled widgets, and SetBtn starts disabled; without this line it would be
    // missing from the round.
    form.SetBtn->setEnabled(true);
    form.show();
    // Until the window is active there may be no focus widget to compare or to send keys to.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), form.SelBtn);
    // Row by row from the top left: the history box beside the first button, the thumbnail beside
    // the second.
    const QList<QWidget *> order{form.Combo1, form.SetBtn, form.Image1, form.DelBtn, form.ExitBtn, form.SelBtn};
    // SelBtn has the focus at the start and also ends the list, so six presses prove that the
    // order closes into a ring.
    for (QWidget *next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

void TestForm1::keysForHelpAndButtons()
{
    TestPlatform test;
    Form1 form(test.platform());
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // F1 opens the help from anywhere in the window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QCOMPARE(test.help.requests.size(), 1);
    // Enter presses the focused button, as Space does: the open dialog comes up.
    test.dialogs.fileAnswers = {std::nullopt, std::nullopt};
    // The presses below count only if F1 has left the focus on this button.
    QCOMPARE(QApplication::focusWidget(), form.SelBtn);
    QTest::keyClick(form.SelBtn, Qt::Key_Return);
    QCOMPARE(test.dialogs.requests.size(), 1);
    // Key_Return is the main key and Key_Enter the one on the keypad. Both must press the button,
    // so the count goes from 1 to 2.
    QTest::keyClick(form.SelBtn, Qt::Key_Enter);
    QCOMPARE(test.dialogs.requests.size(), 2);
}

// The rows spell out three rules. Clear follows whether the list has entries, and the picture
// commands follow whether the thumbnail is visible. Delete stays on only if it was on, there are
// entries and the thumbnail is visible; CheckList may switch it off but does not switch it on, as
// the third row shows.
void TestForm1::checkList_data()
{
    QTest::addColumn<bool>("entries");
    QTest::addColumn<bool>("thumbnailHidden");
    QTest::addColumn<bool>("deleteBefore");
    QTest::addColumn<bool>("clearAfter");
    QTest::addColumn<bool>("deleteAfter");
    QTest::addColumn<bool>("pictureCommandsAfter"); // SetBtn and IDM_SAVE, both on before
    QTest::newRow("empty list, thumbnail visible") << false << false << true << false << false << true;
    QTest::newRow("entries, thumbnail hidden") << true << true << true << true << false << false;
    QTest::newRow("entries, visible, delete off stays off") << true << false << false << true << false << true;
    QTest::newRow("entries, visible, delete on stays on") << true << false << true << true << true << true;
    QTest::newRow("empty list, thumbnail hidden") << false << true << true << false << false << false;
}

void TestForm1::checkList()
{
    QFETCH(bool, entries);
    QFETCH(bool, thumbnailHidden);
    QFETCH(bool, deleteBefore);
    QFETCH(bool, clearAfter);
    QFETCH(bool, deleteAfter);
    QFETCH(bool, pictureCommandsAfter);
    TestPlatform test;
    Form1 form(test.platform());
    if (entries)
        form.history().append(QStringLiteral("/a.jpg"));
    form.Image1->setHidden(thumbnailHidden);
    form.IDM_DELETE->setEnabled(deleteBefore);
    // SetBtn and IDM_SAVE start disabled, so they are switched on first; otherwise a row expecting
    // false would pass even if CheckList did nothing.
    form.SetBtn->setEnabled(true);
    form.IDM_SAVE->setEnabled(true);
    form.CheckList();
    QCOMPARE(form.IDM_CLEAR->isEnabled(), clearAfter);
    QCOMPARE(form.IDM_DELETE->isEnabled(), deleteAfter);
    QCOMPARE(form.SetBtn->isEnabled(), pictureCommandsAfter);
    QCOMPARE(form.IDM_SAVE->isEnabled(), pictureCommandsAfter);
}

void TestForm1::shortcutsActOnlyWhileEnabled()
{
    TestPlatform test;
    Form1 form(test.platform());
    form.show();
    form.activateWindow();
    // A window's shortcuts are matched only while it is active, so without this wait a count of
    // zero would prove nothing.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QSignalSpy save(form.IDM_SAVE, &QAction::triggered);
    QSignalSpy open(form.IDM_OPEN, &QAction::triggered);
    // IDM_SAVE is still in its disabled starting state here.
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(save.count(), 0);
    // The same key now has to arrive once, which shows that the zero before came from the disabled
    // action and not from a lost key press.
    form.IDM_SAVE->setEnabled(true);
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(save.count(), 1);
    // The reverse case: IDM_OPEN starts enabled, and switching it off must silence Ctrl+O.
    form.IDM_OPEN->setEnabled(false);
    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(open.count(), 0);
}

// Supplies main() with the QApplication that the widgets need.
QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
