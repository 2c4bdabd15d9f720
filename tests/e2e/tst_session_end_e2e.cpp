#include "test_platform.h"
#include "xvfb_display.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <csignal>

// The session ends under the real program, its window still open: a logout's signals, a closed
// terminal, the display going away. The settings file keeps the run's pictures all the same.
class TestSessionEndEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runIsSaved_data();
    void runIsSaved();
};

void TestSessionEndEndToEnd::runIsSaved_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("SIGTERM") << QStringLiteral("SIGTERM") << 0;
    QTest::newRow("SIGHUP") << QStringLiteral("SIGHUP") << 0;
    // Ctrl+C and Ctrl+\ in the terminal that started it.
    QTest::newRow("SIGINT") << QStringLiteral("SIGINT") << 0;
    QTest::newRow("SIGQUIT") << QStringLiteral("SIGQUIT") << 0;
    QTest::newRow("SIGTERM with the About box open") << QStringLiteral("SIGTERM, About box") << 0;
    // Qt ends the program with status 1 when it loses the X display.
    QTest::newRow("the display goes away") << QStringLiteral("display") << 1;
}

void TestSessionEndEndToEnd::runIsSaved()
{
    QFETCH(QString, end);
    QFETCH(int, exitCode);
    XvfbDisplay display(1280, 1024);
    QVERIFY2(display.isRunning(), "Xvfb did not start");
    ProgramCopy program;
    const QString red = writePicture(program.path(QStringLiteral("red.bmp")), solidPicture(64, 48, Qt::red));
    const QString green = writePicture(program.path(QStringLiteral("緑 green.bmp")), solidPicture(64, 48, Qt::green));
    const QString ini = program.path(QStringLiteral("Pellavo.ini"));
    writeFile(ini, " 1  0  0  0  128  800  600 \r\n" + red.toUtf8() + "\r\n");

    QProcess pellavo;
    QProcessEnvironment environment = display.environment();
    // Qt ends the program from inside its event loop when the display goes, before it frees its font
    // cache; a sanitized build would report that cache as leaked.
    if (end == QLatin1String("display"))
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    pellavo.setProcessEnvironment(environment);
    pellavo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    pellavo.start(program.executable(), {green});
    QVERIFY(pellavo.waitForStarted());
    auto stop = qScopeGuard([&] {
        if (pellavo.state() != QProcess::NotRunning) {
            pellavo.kill();
            pellavo.waitForFinished(3000);
        }
    });
    const QString window = display.waitForWindow(QRegularExpression::escape(green + QStringLiteral("(800x600)")));
    QVERIFY2(!window.isEmpty(), "no window with the expected title");

    if (end == QLatin1String("SIGTERM, About box")) {
        display.run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        display.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+h")});
        QTest::qWait(300);
        display.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("a")});
        QVERIFY2(!display.waitForWindow(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報")).isEmpty(), "the About box did not open");
    }
    if (end == QLatin1String("display"))
        display.stop();
    else
        ::kill(pid_t(pellavo.processId()), end == QLatin1String("SIGHUP")    ? SIGHUP
                                           : end == QLatin1String("SIGINT")  ? SIGINT
                                           : end == QLatin1String("SIGQUIT") ? SIGQUIT
                                                                             : SIGTERM);

    QVERIFY2(pellavo.waitForFinished(10000), "the program did not end");
    QCOMPARE(pellavo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(pellavo.exitCode(), exitCode);
    QCOMPARE(contentOf(ini), " 2  1  0  0  128  800  600 \r\n" + red.toUtf8() + "\r\n" + green.toUtf8() + "\r\n");
}

QTEST_GUILESS_MAIN(TestSessionEndEndToEnd)
#include "tst_session_end_e2e.moc"
