#include "test_platform.h"
#include "xvfb_display.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <memory>
#include <vector>

// The real program while a picture takes as long as the test wants to read (a library preloaded
// into it holds the reads of one file): it still answers a later start, takes a newer picture in
// its place, and saves at once when the session ends.
class TestSlowPictureEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windowAnswersWhileAPictureDecodes();
    void sessionEndsWhileStartUpDecodes();
};

namespace {

QString titlePattern(const QString &path) { return QRegularExpression::escape(path + QStringLiteral("(800x600)")); }

// The program's environment on the display, with the reading of "held-picture" held until the gate
// file is removed.
QProcessEnvironment heldReadsEnvironment(const XvfbDisplay &display, const QString &runtime, const QString &gate)
{
    QProcessEnvironment environment = display.environment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(HELD_READS));
    environment.insert(QStringLiteral("PELLAVO_TEST_HELD"), QStringLiteral("held-picture"));
    environment.insert(QStringLiteral("PELLAVO_TEST_GATE"), gate);
    // A sanitized build would refuse a library preloaded before its own runtime.
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), sanitizer
                                                           + (sanitizer.isEmpty() ? QString() : QStringLiteral(":"))
                                                           + QStringLiteral("verify_asan_link_order=0"));
    return environment;
}

} // namespace

void TestSlowPictureEndToEnd::windowAnswersWhileAPictureDecodes()
{
    XvfbDisplay display(1280, 1024);
    QVERIFY2(display.isRunning(), "Xvfb did not start");
    ProgramCopy program;
    QTemporaryDir runtime;
    const QString red = writePicture(program.path(QStringLiteral("red.bmp")), solidPicture(64, 48, Qt::red));
    const QString blue = writePicture(program.path(QStringLiteral("blue.bmp")), solidPicture(64, 48, Qt::blue));
    const QString held =
        writePicture(program.path(QStringLiteral("held-picture.bmp")), solidPicture(64, 48, Qt::green));
    const QString gate = runtime.filePath(QStringLiteral("gate"));
    writeFile(gate, "closed");
    const QString ini = program.path(QStringLiteral("Pellavo.ini"));
    writeFile(ini, " 1  0  0  0  0  800  600 \r\n" + red.toUtf8() + "\r\n");

    const QProcessEnvironment environment = heldReadsEnvironment(display, runtime.path(), gate);
    std::vector<std::unique_ptr<QProcess>> processes;
    auto start = [&](const QStringList &words) -> QProcess & {
        processes.push_back(std::make_unique<QProcess>());
        QProcess &process = *processes.back();
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program.executable(), words);
        process.waitForStarted();
        return process;
    };
    auto cleanUp = qScopeGuard([&] {
        QFile::remove(gate);
        for (const auto &process : processes)
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(3000);
            }
    });

    QProcess &first = start({red});
    const QString window = display.waitForWindow(titlePattern(red));
    QVERIFY2(!window.isEmpty(), "no window with the expected title");

    // A later start hands over the picture whose reading is held: the window takes it in and
    // begins decoding it.
    QProcess &second = start({held});
    QVERIFY2(second.waitForFinished(20000), "the second start did not end");
    QCOMPARE(second.exitCode(), 0);

    // While that decode hangs, another start is answered at once (a window busy decoding would
    // leave it waiting for its timeout and then open a window of its own), and its picture takes
    // the held one's place.
    QElapsedTimer answered;
    answered.start();
    QProcess &third = start({blue});
    QVERIFY2(third.waitForFinished(20000), "the third start did not end");
    QCOMPARE(third.exitCode(), 0);
    QVERIFY2(answered.elapsed() < 5000, qPrintable(QStringLiteral("answered after %1 ms").arg(answered.elapsed())));
    QCOMPARE(display.waitForWindow(titlePattern(blue)), window);

    // The held picture again, then the session ends while it hangs: the run is saved at once.
    QProcess &fourth = start({held});
    QVERIFY(fourth.waitForFinished(20000));
    QCOMPARE(fourth.exitCode(), 0);
    QElapsedTimer ended;
    ended.start();
    ::kill(pid_t(first.processId()), SIGTERM);
    QVERIFY2(first.waitForFinished(5000), "the program did not end while a picture decoded");
    QVERIFY2(ended.elapsed() < 5000, qPrintable(QStringLiteral("ended after %1 ms").arg(ended.elapsed())));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
    // Both pictures entered the history; the held one never became current.
    QCOMPARE(contentOf(ini),
             " 3  2  0  0  0  800  600 \r\n" + red.toUtf8() + "\r\n" + held.toUtf8() + "\r\n" + blue.toUtf8() + "\r\n");
}

void TestSlowPictureEndToEnd::sessionEndsWhileStartUpDecodes()
{
    XvfbDisplay display(1280, 1024);
    QVERIFY2(display.isRunning(), "Xvfb did not start");
    ProgramCopy program;
    QTemporaryDir runtime;
    const QString blue = writePicture(program.path(QStringLiteral("blue.bmp")), solidPicture(64, 48, Qt::blue));
    const QString held =
        writePicture(program.path(QStringLiteral("held-picture.bmp")), solidPicture(64, 48, Qt::green));
    const QString gate = runtime.filePath(QStringLiteral("gate"));
    writeFile(gate, "closed");
    const QString ini = program.path(QStringLiteral("Pellavo.ini"));
    writeFile(ini, " 1  0  0  0  0  800  600 \r\n" + held.toUtf8() + "\r\n");

    const QProcessEnvironment environment = heldReadsEnvironment(display, runtime.path(), gate);
    QProcess first;
    QProcess second;
    auto cleanUp = qScopeGuard([&] {
        QFile::remove(gate);
        for (QProcess *process : {&first, &second})
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(3000);
            }
    });
    for (QProcess *process : {&first, &second}) {
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    // Start-up waits for its picture, which is held: no window yet, but the program is there.
    first.start(program.executable(), {});
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(runtime.filePath(QStringLiteral("pellavo"))), 10000);
    QTest::qWait(300);
    QVERIFY(display.waitForWindow(titlePattern(held), 500).isEmpty());

    QElapsedTimer answered;
    answered.start();
    second.start(program.executable(), {blue});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitCode(), 0);
    QVERIFY2(answered.elapsed() < 5000, qPrintable(QStringLiteral("answered after %1 ms").arg(answered.elapsed())));

    ::kill(pid_t(first.processId()), SIGTERM);
    QVERIFY2(first.waitForFinished(5000), "the program did not end while its start-up picture decoded");
    QCOMPARE(first.exitCode(), 0);
    // The later start's word is kept beside the stored picture, which is still the current one.
    QCOMPARE(contentOf(ini), " 2  0  0  0  0  800  600 \r\n" + held.toUtf8() + "\r\n" + blue.toUtf8() + "\r\n");
}

QTEST_GUILESS_MAIN(TestSlowPictureEndToEnd)
#include "tst_slow_picture_e2e.moc"
