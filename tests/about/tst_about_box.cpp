/*
 * Tests the About box, first on its own and then through the main form's About command. The tests
 * on the box alone call Form_Load() themselves and check its texts, layout and keys. The command
 * blocks in the box's own event loop, so those tests queue their checks on a zero timer before
 * they trigger it. They then make sure that the box is destroyed afterwards and that the main
 * window was out of reach meanwhile.
 */
#include "about/about_text.h"
#include "about/frm_about.h"
#include "main/form1.h"
#include "test_platform.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

class TestAboutBox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadWritesTitleAndVersion();
    void versionLineHasNoLeadingZeros_data();
    void versionLineHasNoLeadingZeros();
    void layout_data();
    void layout();
    void keysPressOk_data();
    void keysPressOk();
    void closeBoxUnloads();
    void aboutCommandBlocksMainWindow();
    void aboutCommandCreatesBoxEachTime();
};

namespace {

// Runs `check` while the modal box that `trigger` opens is up, then closes whatever is still modal so a
// failing check cannot leave the test hanging in the box's event loop.
void whileModal(const std::function<void()> &trigger, const std::function<void(QWidget *)> &check)
{
    // The timer has to be set before trigger() runs, because trigger() returns only after the box
    // has closed. It fires inside the box's event loop. `modal` is null when nothing has opened;
    // the checks here pass it through qobject_cast, which gives null for null.
    QTimer::singleShot(0, [check] {
        QWidget *modal = QApplication::activeModalWidget();
        check(modal);
        while (QWidget *left = QApplication::activeModalWidget())
            left->close();
    });
    trigger();
}

// The centre is mapped to window coordinates because the click goes to the window, not straight to
// the widget.
QPoint centreOf(QWidget *widget, QWidget *window) { return widget->mapTo(window, widget->rect().center()); }

} // namespace

void TestAboutBox::loadWritesTitleAndVersion()
{
    frmAbout box;
    // Read before the load, to show further down that Form_Load() leaves this label alone.
    const QString author = box.Label1->text();
    // The title must still differ here, or the comparison after Form_Load() would prove nothing.
    QVERIFY(box.windowTitle() != QStringLiteral("Pellavoのﾊﾞｰｼﾞｮﾝ情報"));
    box.Form_Load();
    // The title and the suffix meet without a blank.
    QCOMPARE(box.windowTitle(), QStringLiteral("Pellavoのﾊﾞｰｼﾞｮﾝ情報"));
    QCOMPARE(box.lblTitle->text(), QStringLiteral("Pellavo"));
    QCOMPARE(box.lblVersion->text(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ ") + QStringLiteral(PELLAVO_PROJECT_VERSION));
    // The line above ties the text to the build's version macro, this one to a literal, so a new
    // version number means changing this literal too.
    QCOMPARE(box.lblVersion->text(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ 1.40.41"));
    QCOMPARE(box.Label1->text(), author);
    QVERIFY(!author.isEmpty());
    QVERIFY(!box.picIcon->pixmap().isNull());
    QCOMPARE(box.picIcon->pixmap().size(), QSize(32, 32));
}

void TestAboutBox::versionLineHasNoLeadingZeros_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("revision");
    QTest::addColumn<QString>("line");
    QTest::newRow("this version") << 1 << 40 << 41 << QStringLiteral("ﾊﾞｰｼﾞｮﾝ 1.40.41");
    QTest::newRow("zeros stay one digit") << 2 << 0 << 0 << QStringLiteral("ﾊﾞｰｼﾞｮﾝ 2.0.0");
    // Four digits must come through whole, with no padding and no cut.
    QTest::newRow("four-digit revision") << 1 << 4 << 1041 << QStringLiteral("ﾊﾞｰｼﾞｮﾝ 1.4.1041");
}

void TestAboutBox::versionLineHasNoLeadingZeros()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, revision);
    QFETCH(QString, line);
    QCOMPARE(versionLine(major, minor, revision), line);
}

void TestAboutBox::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    // The names are object names, which layout() looks up with findChild(); each rectangle is
    // relative to the control's parent.
    QTest::newRow("picIcon") << QStringLiteral("picIcon") << QRect(16, 16, 32, 32);
    QTest::newRow("lblTitle") << QStringLiteral("lblTitle") << QRect(70, 16, 179, 16);
    QTest::newRow("lblVersion") << QStringLiteral("lblVersion") << QRect(72, 40, 181, 15);
    QTest::newRow("Label1") << QStringLiteral("Label1") << QRect(32, 64, 209, 17);
    QTest::newRow("cmdOK") << QStringLiteral("cmdOK") << QRect(88, 88, 87, 23);
}

void TestAboutBox::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    frmAbout box;
    box.Form_Load();
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.size(), QSize(270, 127));
    // geometry() leaves out the window frame, so the offset (156, 129) is that of the client area
    // from the primary screen's corner.
    QCOMPARE(box.geometry().topLeft(), QGuiApplication::primaryScreen()->geometry().topLeft() + QPoint(156, 129));
    auto *control = box.findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
    QVERIFY(!(box.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(box.windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(box.Label1->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    QCOMPARE(box.lblTitle->palette().color(QPalette::WindowText), QColor(Qt::black));
}

void TestAboutBox::keysPressOk_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    QTest::newRow("Esc") << int(Qt::Key_Escape);
}

void TestAboutBox::keysPressOk()
{
    QFETCH(int, key);
    frmAbout box;
    box.Form_Load();
    QSignalSpy pressed(box.cmdOK, &QPushButton::clicked);
    // open() shows the box modally but returns at once, unlike exec(), so the test can go on to
    // send keys.
    box.open();
    box.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    // The button is first in the tab order, so it has the focus, as a user's key would find it.
    QCOMPARE(QApplication::focusWidget(), box.cmdOK);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    // Exactly one click: a key handled both by the button and by the dialog would count twice.
    QCOMPARE(pressed.count(), 1);
    QVERIFY(!box.isVisible());
}

void TestAboutBox::closeBoxUnloads()
{
    TestPlatform test;
    Form1 form(test.platform());
    form.Form_Load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // A QPointer turns null when its object is destroyed, which tells a deleted box from a hidden
    // one.
    QPointer<frmAbout> shown;
    bool hiddenByTheCloseBox = false;
    QTimer::singleShot(0, [&] {
        shown = qobject_cast<frmAbout *>(QApplication::activeModalWidget());
        if (!shown)
            return;
        // What the window system delivers when the user clicks the box's close box.
        QCloseEvent close;
        QCoreApplication::sendEvent(shown->windowHandle(), &close);
        // The close may already have destroyed the box, so the pointer is tested before it is
        // used.
        hiddenByTheCloseBox = !shown || !shown->isVisible();
    });
    // Should the close box leave the box open, this ends it so that the test cannot hang.
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [] {
        while (QWidget *left = QApplication::activeModalWidget())
            left->close();
    });
    rescue.start(10000);
    form.IDM_ABOUT->trigger();
    // A rescue timer that is still running has not fired, so the box closed without its help
    // within the ten seconds.
    QVERIFY(rescue.isActive());
    QVERIFY(hiddenByTheCloseBox);
    // The command has ended and the box is gone with it, not merely hidden for the next showing.
    QVERIFY(shown.isNull());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // This search also finds an About box that `shown` never pointed to.
    for (QWidget *window : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<frmAbout *>(window));
}

void TestAboutBox::aboutCommandBlocksMainWindow()
{
    TestPlatform test;
    Form1 form(test.platform());
    form.Form_Load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QSignalSpy exitClicks(form.ExitBtn, &QPushButton::clicked);
    const QPoint exitPlace = centreOf(form.ExitBtn, &form);
    // Kept for comparison after the box has closed, when a blocked click must have left no trace
    // on the form.
    const QString titleBefore = form.windowTitle();

    bool sawBox = false;
    whileModal([&] { form.IDM_ABOUT->trigger(); },
               [&](QWidget *modal) {
                   auto *box = qobject_cast<frmAbout *>(modal);
                   if (!box)
                       return;
                   // The box has no parent widget and is tied to the main window only through the
                   // transient parent of its native window. The outcome is carried out in a flag
                   // because a QVERIFY here would return from the lambda alone, not from the test.
                   sawBox = box->windowTitle() == QStringLiteral("Pellavoのﾊﾞｰｼﾞｮﾝ情報")
                            && box->parentWidget() == nullptr && box->isVisible()
                            && box->windowHandle()->transientParent() == form.windowHandle();
                   // A real click on the main window's Exit button, through the window system.
                   QTest::mouseClick(form.windowHandle(), Qt::LeftButton, Qt::NoModifier, exitPlace);
                   // Any click still queued is delivered while the box is up. Handled after the
                   // box had gone, it could reach the Exit button and be counted.
                   QCoreApplication::processEvents();
                   QTest::keyClick(box, Qt::Key_Escape);
               });
    QVERIFY(sawBox);
    QCOMPARE(exitClicks.count(), 0);
    QVERIFY(form.isVisible());
    QCOMPARE(form.windowTitle(), titleBefore);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);

    // With the box gone, the same click reaches the button.
    QObject::disconnect(form.ExitBtn, &QPushButton::clicked, &form, nullptr);
    // The form's own slots were cut from the button just before, so the click is counted by the
    // spy without running them.
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, Qt::NoModifier, exitPlace);
    QCOMPARE(exitClicks.count(), 1);
}

void TestAboutBox::aboutCommandCreatesBoxEachTime()
{
    TestPlatform test;
    Form1 form(test.platform());
    form.Form_Load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The second round shows that the command works again after its first box was closed and
    // destroyed.
    for (int showing = 0; showing < 2; ++showing) {
        QString version;
        whileModal([&] { form.IDM_ABOUT->trigger(); },
                   [&](QWidget *modal) {
                       if (auto *box = qobject_cast<frmAbout *>(modal))
                           version = box->lblVersion->text();
                   });
        // An empty string here means that the modal window was no About box or that none opened.
        QCOMPARE(version, QStringLiteral("ﾊﾞｰｼﾞｮﾝ 1.40.41"));
        // Closed means unloaded: no About box is left among the windows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Deferred deletions have just been carried out, so a box released with deleteLater() is
        // already off this list.
        for (QWidget *window : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<frmAbout *>(window));
    }
    QVERIFY(test.messages.shown.isEmpty());
}

QTEST_MAIN(TestAboutBox)
#include "tst_about_box.moc"
