/*
 * Starts a copy of the program on a virtual X display, with one picture listed in its settings
 * file and another on the command line, then ends it with a close message or with keys sent
 * through xdotool. Each data row supplies the word that selects the way out, and every row must
 * lead to a normal exit and the same bytes in the settings file. The display and the program copy
 * are made anew for each row.
 */
#include "close_request.h"
#include "test_platform.h"
#include "xvfb_display.h"
#include "wait_limit.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTest>

// Ends the real program the three ways a user can and looks at the settings file it leaves.
class TestExitEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyWayOutLeavesTheSameFile_data();
    void everyWayOutLeavesTheSameFile();
};

void TestExitEndToEnd::everyWayOutLeavesTheSameFile_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("close box") << QStringLiteral("close");
    QTest::newRow("ExitBtn by its access key") << QStringLiteral("ExitBtn");
    QTest::newRow("IDM_EXIT from the menu") << QStringLiteral("IDM_EXIT");
    QTest::newRow("close box, settings dialog open") << QStringLiteral("close with options");
}

void TestExitEndToEnd::everyWayOutLeavesTheSameFile()
{
    QFETCH(QString, way);
    XvfbDisplay display(1280, 1024);
    QVERIFY2(display.isRunning(), "Xvfb did not start");
    ProgramCopy program;
    const QString red = writePicture(program.path(QStringLiteral("赤 red,1.bmp")), solidPicture(64, 48, Qt::red));
    const QString green = writePicture(program.path(QStringLiteral("green.bmp")), solidPicture(64, 48, Qt::green));
    const QString ini = program.path(QStringLiteral("Pellavo.ini"));
    writeFile(ini, " 1  0  0  0  128  800  600 \r\n" + red.toUtf8() + "\r\n");

    QProcess pellavo;
    pellavo.setProcessEnvironment(display.environment());
    pellavo.start(program.executable(), {green});
    QVERIFY(pellavo.waitForStarted());
    // A failed check returns from the test at once, so this guard ends a program that is still
    // running before its QProcess is destroyed.
    auto stop = qScopeGuard([&] {
        if (pellavo.state() != QProcess::NotRunning) {
            pellavo.kill();
            pellavo.waitForFinished(3000);
        }
    });
    // The 800x600 in the title comes from the settings file, not from the 1280x1024 display, so
    // the wait also shows that the file was read.
    const QString window = display.waitForWindow(QRegularExpression::escape(green + QStringLiteral("(800x600)")));
    QVERIFY2(!window.isEmpty(), "no window with the expected title");

    if (way == QLatin1String("close with options")) {
        display.run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        display.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+o")});
        QTest::qWait(300);
        display.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        // The dialog is a second visible window of the program.
        QDeadlineTimer deadline(WaitLimitMs);
        // The search prints one window id per line. Empty output still splits into one piece, so
        // none and one both count as 1 and the loop goes on until there are two.
        while (
            !deadline.hasExpired()
            && display.run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                       QStringLiteral("--pid"), QString::number(pellavo.processId())})
                       .trimmed()
                       .split('\n')
                       .size()
                   < 2)
            QTest::qWait(100);
        QVERIFY2(!deadline.hasExpired(), "the settings dialog did not open");
        QVERIFY(sendCloseRequest(display.name(), window));
    } else if (way == QLatin1String("close")) {
        QVERIFY(sendCloseRequest(display.name(), window));
    } else {
        // Without a window manager nothing has the focus until it is given.
        display.run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        if (way == QLatin1String("ExitBtn")) {
            display.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+x")});
        } else {
            // Any word not matched above ends up here, so a new data row needs its own branch.
            display.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+f")});
            QTest::qWait(300);
            display.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("x")});
        }
    }
    QVERIFY2(pellavo.waitForFinished(WaitLimitMs), "the program did not end");
    // waitForFinished also succeeds after a crash, hence the separate look at the exit status.
    QCOMPARE(pellavo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(pellavo.exitCode(), 0);
    // With green added after red, the first number goes from 1 to 2 and the second from 0 to 1;
    // the other five must come back unchanged.
    QCOMPARE(contentOf(ini), " 2  1  0  0  128  800  600 \r\n" + red.toUtf8() + "\r\n" + green.toUtf8() + "\r\n");
}

QTEST_GUILESS_MAIN(TestExitEndToEnd)
#include "tst_exit_e2e.moc"
