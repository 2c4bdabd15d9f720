/*
 * Asks x11Monitors about displays given by name and compares the answer with the layout a private
 * Xvfb was set up with. Two tests start a display of a chosen size first; noDisplay gives the name
 * of a server that nobody is expected to run. Where the xwayland flag is checked it starts as
 * true, so the test passes only if the call itself writes false.
 */
#include "platform/monitors.h"
#include "xvfb_display.h"

#include <QProcess>
#include <QTest>

// RandR's monitors as a private Xvfb reports them, set up as xrandr --setmonitor sets them.
class TestX11Monitors : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void oneScreen();
    void twoMonitorsWithPrimary();
    void noDisplay();

private:
    bool xrandr(const XvfbDisplay &display, const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(display.environment());
        process.start(QStringLiteral("xrandr"), arguments);
        // False when the program does not start, runs past WaitLimitMs, crashes or reports an
        // error. The exit code has a meaning only after a normal exit, so it is asked last.
        return process.waitForFinished(WaitLimitMs) && process.exitStatus() == QProcess::NormalExit
               && process.exitCode() == 0;
    }
};

void TestX11Monitors::oneScreen()
{
    XvfbDisplay display(1280, 1024);
    QVERIFY(display.isRunning());
    bool xwayland = true;
    const QList<Monitor> monitors = x11Monitors(display.name(), &xwayland);
    QCOMPARE(monitors.size(), 1);
    QCOMPARE(monitors.constFirst().pixels, QRect(0, 0, 1280, 1024));
    QCOMPARE(monitors.constFirst().name, QStringLiteral("screen"));
    // Xvfb is no XWayland: its own monitors count, whatever Wayland compositor the session has.
    QVERIFY(!xwayland);
}

void TestX11Monitors::twoMonitorsWithPrimary()
{
    XvfbDisplay display(4480, 1440);
    QVERIFY(display.isRunning());
    // The star makes RIGHT the primary monitor. Sizes are pixels over millimetres, followed by the
    // offset: RIGHT starts at 1920, where LEFT ends, and 1920 + 2560 gives the display's width of
    // 4480.
    QVERIFY(xrandr(display, {QStringLiteral("--setmonitor"), QStringLiteral("*RIGHT"),
                             QStringLiteral("2560/677x1440/381+1920+0"), QStringLiteral("screen")}));
    QVERIFY(xrandr(display, {QStringLiteral("--setmonitor"), QStringLiteral("LEFT"),
                             QStringLiteral("1920/508x1080/286+0+0"), QStringLiteral("none")}));
    const QList<Monitor> monitors = withPrimary(x11Monitors(display.name()), QString());
    QCOMPARE(monitors.size(), 2);
    // The primary comes first although it lies to the right. The outer parentheses keep the macro
    // from splitting the braces at their commas.
    QCOMPARE(monitors.at(0), (Monitor{QStringLiteral("RIGHT"), QRect(1920, 0, 2560, 1440), true}));
    QCOMPARE(monitors.at(1), (Monitor{QStringLiteral("LEFT"), QRect(0, 0, 1920, 1080), false}));
}

void TestX11Monitors::noDisplay()
{
    bool xwayland = true;
    QVERIFY(x11Monitors(QStringLiteral(":999"), &xwayland).isEmpty());
    QVERIFY(!xwayland);
}

QTEST_GUILESS_MAIN(TestX11Monitors)
#include "tst_x11_monitors.moc"
