#include "test_platform.h"
#include "wait_limit.h"
#include "xvfb_display.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

namespace {

const QColor Teal(0, 128, 128);

// Keys as a person types them, to the window that has the focus.
void keys(const XvfbDisplay &display, const QStringList &names)
{
    display.run(QStringLiteral("xdotool"),
                QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")} + names);
}

void type(const XvfbDisplay &display, const QString &text)
{
    display.run(QStringLiteral("xdotool"),
                {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

void focus(const XvfbDisplay &display, const QString &window)
{
    display.run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
}

bool windowGone(const XvfbDisplay &display, const QString &title)
{
    QDeadlineTimer deadline(WaitLimitMs);
    while (!deadline.hasExpired()) {
        if (display.waitForWindow(QRegularExpression::escape(title), 0).isEmpty())
            return true;
        QThread::msleep(100);
    }
    return false;
}

bool fileComes(const QString &path, bool there)
{
    QDeadlineTimer deadline(WaitLimitMs);
    while (QFile::exists(path) != there && !deadline.hasExpired())
        QThread::msleep(50);
    return QFile::exists(path) == there;
}

} // namespace

// The whole job without a mouse, in the real program on a private display: open a picture, choose a
// size and a colour, set the wallpaper, look at the preview, remove the wallpaper, quit.
class TestKeyboardEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wholeJobByKeyboard();
};

void TestKeyboardEndToEnd::wholeJobByKeyboard()
{
    XvfbDisplay display(1280, 1024);
    QVERIFY2(display.isRunning(), "Xvfb did not start");
    ProgramCopy program;
    QTemporaryDir home;
    const QString picture = home.filePath(QStringLiteral("teal.png"));
    writePicture(picture, solidPicture(400, 300, Teal));

    QProcess pellavo;
    pellavo.setProcessEnvironment(x11DesktopEnvironment(display, home));
    pellavo.start(program.executable(), {});
    QVERIFY(pellavo.waitForStarted());
    auto stop = qScopeGuard([&] {
        pellavo.kill();
        pellavo.waitForFinished(3000);
    });
    // No picture yet: the window is called after the program.
    const QString window = display.waitForWindow(QStringLiteral("^Pellavo$"));
    QVERIFY2(!window.isEmpty(), "no main window");

    // Ctrl+O, the path typed into the open dialog, Enter.
    focus(display, window);
    keys(display, {QStringLiteral("ctrl+o")});
    const QString open = display.waitForWindow(QStringLiteral("^壁紙の選択$"));
    QVERIFY2(!open.isEmpty(), "no open dialog");
    focus(display, open);
    type(display, picture);
    keys(display, {QStringLiteral("Return")});
    const QString composed = QRegularExpression::escape(picture + QStringLiteral("(1280x1024)"));
    if (display.waitForWindow(composed, 3000).isEmpty())
        // The name box's completion took the first Enter.
        keys(display, {QStringLiteral("Return")});
    QVERIFY2(!display.waitForWindow(composed).isEmpty(), "the picture was not opened");

    // The settings dialog from the menu: 800 x 600 by the arrow keys, red 200 typed and stepped once
    // with the spinner, Alt+A to apply, Esc to close.
    focus(display, window);
    keys(display, {QStringLiteral("alt+o"), QStringLiteral("Return")});
    const QString settings = display.waitForWindow(QStringLiteral("^設定$"));
    QVERIFY2(!settings.isEmpty(), "no settings dialog");
    focus(display, settings);
    keys(display, {QStringLiteral("Left"), QStringLiteral("Down"), QStringLiteral("Tab"), QStringLiteral("Tab"),
                   QStringLiteral("ctrl+a")});
    type(display, QStringLiteral("200"));
    keys(display, {QStringLiteral("Tab"), QStringLiteral("Up"), QStringLiteral("alt+a")});
    QVERIFY2(!display.waitForWindow(QRegularExpression::escape(picture + QStringLiteral("(800x600)"))).isEmpty(),
             "the new size was not applied");
    keys(display, {QStringLiteral("Escape")});
    QVERIFY2(windowGone(display, QStringLiteral("設定")), "Esc did not close the settings dialog");

    // The first button still has the focus: Tab to the history box, Tab to the set button, Enter.
    focus(display, window);
    keys(display, {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Return")});
    const QString entry = home.filePath(QStringLiteral("config/autostart/pellavo-wallpaper.desktop"));
    QVERIFY2(fileComes(entry, true), "the wallpaper was not set");

    // Tab to the thumbnail, Enter: the preview shows the wallpaper in the middle of the screen.
    keys(display, {QStringLiteral("Tab"), QStringLiteral("Return")});
    const QString preview = display.waitForWindow(QStringLiteral("^全画面プレビュー$"));
    QVERIFY2(!preview.isEmpty(), "no preview");
    QTRY_COMPARE_WITH_TIMEOUT(display.screenshot().pixelColor(640, 512), Teal, WaitLimitMs);
    focus(display, preview);
    keys(display, {QStringLiteral("Escape")});
    QVERIFY2(windowGone(display, QStringLiteral("全画面プレビュー")), "Esc did not close the preview");

    // Tab to the remove button, Enter; Alt+X ends the program.
    focus(display, window);
    keys(display, {QStringLiteral("Tab"), QStringLiteral("Return")});
    QVERIFY2(fileComes(entry, false), "the wallpaper was not removed");
    keys(display, {QStringLiteral("alt+x")});
    QVERIFY(pellavo.waitForFinished(WaitLimitMs));
    QCOMPARE(pellavo.exitCode(), 0);

    // What it kept: the picture, red 201, 800 x 600.
    QFile settingsFile(program.path(QStringLiteral("Pellavo.ini")));
    QVERIFY(settingsFile.open(QIODevice::ReadOnly));
    const QList<QByteArray> numbers = settingsFile.readLine().simplified().split(' ');
    QCOMPARE(numbers.size(), 7);
    QCOMPARE(numbers.mid(2), (QList<QByteArray>{"201", "0", "0", "800", "600"}));
    QCOMPARE(QString::fromUtf8(settingsFile.readLine().trimmed()), picture);
}

QTEST_GUILESS_MAIN(TestKeyboardEndToEnd)
#include "tst_keyboard_e2e.moc"
