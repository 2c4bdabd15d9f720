/*
 * Runs the real program several times on a virtual X display and checks which starts share a
 * window and which get their own. Each test puts pictures and a settings file beside a
 * ProgramCopy, launches it through Starts and recognises windows by the picture path in their
 * title. All processes of one Starts share a runtime folder, where the program keeps the sockets
 * through which a later start finds a running one. The display must be created before the Starts
 * that copies its environment; being destroyed after it, the display outlives the processes.
 */
#include "close_request.h"
#include "test_platform.h"
#include "xvfb_display.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <memory>

namespace {

// Starts of the real program on one display, with a runtime folder of the test's own.
class Starts {
public:
    explicit Starts(const XvfbDisplay &display)
        : m_environment(display.environment())
    {
        // Replaces any inherited value, so a program already running in the tester's own session
        // is not found by these starts.
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    }
    // Also cleans up when a failed check leaves a test early. The body runs before the members are
    // destroyed, so the processes are ended before their runtime folder is removed.
    ~Starts()
    {
        for (const auto &process : m_processes)
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(3000);
            }
    }

    // The reference stays valid across later calls: when the vector grows it moves the pointers,
    // not the QProcess objects.
    QProcess &start(const ProgramCopy &program, const QStringList &words)
    {
        m_processes.push_back(std::make_unique<QProcess>());
        QProcess &process = *m_processes.back();
        process.setProcessEnvironment(m_environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program.executable(), words);
        process.waitForStarted();
        return process;
    }

    // The sockets in the program's folder of the runtime folder.
    QStringList sockets() const
    {
        // QDir::System without QDir::Files lists sockets but leaves out regular files and folders,
        // so other files there do not change the count. A missing folder gives an empty list.
        return QDir(m_runtime.filePath(QStringLiteral("pellavo"))).entryList(QDir::System | QDir::Hidden);
    }

private:
    QTemporaryDir m_runtime;
    QProcessEnvironment m_environment;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// Escaped because the dot in "red.bmp" and the brackets around the size are special in a pattern.
// The size matches the 800 and 600 in the settings the tests write.
QString titlePattern(const QString &path) { return QRegularExpression::escape(path + QStringLiteral("(800x600)")); }

} // namespace

// The real program started twice: the second start's pictures reach the first window, and the
// file written at the end holds the pictures of both starts.
class TestSingleInstanceEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void secondStartReachesTheFirstWindow();
    void copiesInTwoFoldersStayApart();
    void socketOfAKilledProgramDoesNotBlock();
};

void TestSingleInstanceEndToEnd::secondStartReachesTheFirstWindow()
{
    XvfbDisplay display(1280, 1024);
    QVERIFY2(display.isRunning(), "Xvfb did not start");
    ProgramCopy program;
    const QString red = writePicture(program.path(QStringLiteral("red.bmp")), solidPicture(64, 48, Qt::red));
    const QString green = writePicture(program.path(QStringLiteral("green.bmp")), solidPicture(64, 48, Qt::green));
    // The non-ASCII name checks that the path survives both the hand-over to the first process and
    // the settings file.
    const QString blue = writePicture(program.path(QStringLiteral("青 blue.bmp")), solidPicture(64, 48, Qt::blue));
    const QString ini = program.path(QStringLiteral("Pellavo.ini"));
    writeFile(ini, " 1  0  0  0  128  800  600 \r\n" + red.toUtf8() + "\r\n");
    Starts starts(display);

    QProcess &first = starts.start(program, {green});
    // Waiting here settles which process is the first before the second one starts.
    const QString window = display.waitForWindow(titlePattern(green));
    QVERIFY2(!window.isEmpty(), "no window with the expected title");
    // Without a window manager nothing has the focus until a program takes it.
    QVERIFY(display.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed() != window.toUtf8());

    QProcess &second = starts.start(program, {blue});
    // A start that opened a window of its own would keep running and fail this wait.
    QVERIFY2(second.waitForFinished(20000), "the second start did not end");
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // The first window shows the second start's picture and has come to the front.
    QCOMPARE(display.waitForWindow(titlePattern(blue)), window);
    // The focus change arrives asynchronously, so xdotool is run again on each poll.
    QTRY_COMPARE_WITH_TIMEOUT(display.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed(),
                              window.toUtf8(), 5000);
    QCOMPARE(first.state(), QProcess::Running);

    // Asks the window to close instead of killing the process, which would get no chance to write
    // its settings.
    QVERIFY(sendCloseRequest(display.name(), window));
    QVERIFY2(first.waitForFinished(10000), "the program did not end");
    QCOMPARE(first.exitCode(), 0);
    // The first number went from 1 to 3, the count of pictures, and the second from 0 to 2, the
    // zero-based place of blue, the current one.
    QCOMPARE(contentOf(ini), " 3  2  0  0  128  800  600 \r\n" + red.toUtf8() + "\r\n" + green.toUtf8() + "\r\n"
                                 + blue.toUtf8() + "\r\n");
}

// Both copies use the same runtime folder, so only the program itself can keep them apart.
void TestSingleInstanceEndToEnd::copiesInTwoFoldersStayApart()
{
    XvfbDisplay display(1280, 1024);
    QVERIFY2(display.isRunning(), "Xvfb did not start");
    ProgramCopy one;
    ProgramCopy two;
    const QString red = writePicture(one.path(QStringLiteral("red.bmp")), solidPicture(64, 48, Qt::red));
    const QString blue = writePicture(two.path(QStringLiteral("blue.bmp")), solidPicture(64, 48, Qt::blue));
    writeFile(one.path(QStringLiteral("Pellavo.ini")), " 1  0  0  0  0  800  600 \r\n" + red.toUtf8() + "\r\n");
    writeFile(two.path(QStringLiteral("Pellavo.ini")), " 1  0  0  0  0  800  600 \r\n" + blue.toUtf8() + "\r\n");
    Starts starts(display);

    QProcess &first = starts.start(one, {red});
    const QString firstWindow = display.waitForWindow(titlePattern(red));
    QVERIFY2(!firstWindow.isEmpty(), "no window for the first copy");
    QProcess &second = starts.start(two, {blue});
    const QString secondWindow = display.waitForWindow(titlePattern(blue));
    QVERIFY2(!secondWindow.isEmpty(), "no window for the second copy");
    // Had the second copy handed blue over, the first window would carry the blue title and both
    // ids would be equal.
    QVERIFY(secondWindow != firstWindow);
    QCOMPARE(display.windowTitle(firstWindow), red + QStringLiteral("(800x600)"));
    QCOMPARE(starts.sockets().size(), 2);

    QVERIFY(sendCloseRequest(display.name(), firstWindow));
    QVERIFY(sendCloseRequest(display.name(), secondWindow));
    QVERIFY(first.waitForFinished(10000));
    QVERIFY(second.waitForFinished(10000));
    // Red was both in the settings and on the command line, yet it is listed once and the count
    // stays 1.
    QCOMPARE(contentOf(one.path(QStringLiteral("Pellavo.ini"))),
             " 1  0  0  0  0  800  600 \r\n" + red.toUtf8() + "\r\n");
    QCOMPARE(contentOf(two.path(QStringLiteral("Pellavo.ini"))),
             " 1  0  0  0  0  800  600 \r\n" + blue.toUtf8() + "\r\n");
}

void TestSingleInstanceEndToEnd::socketOfAKilledProgramDoesNotBlock()
{
    XvfbDisplay display(1280, 1024);
    QVERIFY2(display.isRunning(), "Xvfb did not start");
    ProgramCopy program;
    const QString red = writePicture(program.path(QStringLiteral("red.bmp")), solidPicture(64, 48, Qt::red));
    const QString blue = writePicture(program.path(QStringLiteral("blue.bmp")), solidPicture(64, 48, Qt::blue));
    writeFile(program.path(QStringLiteral("Pellavo.ini")), " 1  0  0  0  0  800  600 \r\n" + red.toUtf8() + "\r\n");
    Starts starts(display);

    QProcess &killed = starts.start(program, {red});
    // The window must be up before the kill, so that the program has got as far as creating its
    // socket.
    QVERIFY(!display.waitForWindow(titlePattern(red)).isEmpty());
    killed.kill();
    QVERIFY(killed.waitForFinished(5000));
    // The kill cannot be caught, so the socket file is still there; without it the next start
    // would prove nothing.
    QCOMPARE(starts.sockets().size(), 1);

    // The next start finds nobody at the socket it left and becomes the first itself.
    QProcess &next = starts.start(program, {red});
    const QString window = display.waitForWindow(titlePattern(red));
    QVERIFY2(!window.isEmpty(), "the start after the killed one showed no window");
    QCOMPARE(next.state(), QProcess::Running);
    // Shows that the restarted program also listens again: blue reaches its window and this start
    // ends with 0.
    QProcess &later = starts.start(program, {blue});
    QVERIFY(later.waitForFinished(20000));
    QCOMPARE(later.exitCode(), 0);
    QCOMPARE(display.waitForWindow(titlePattern(blue)), window);
}

// The test itself needs no display; only the processes it starts connect to one.
QTEST_GUILESS_MAIN(TestSingleInstanceEndToEnd)
#include "tst_single_instance_e2e.moc"
