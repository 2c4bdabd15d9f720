#include "xvfb_display.h"

#include <QFile>
#include <QTest>

// The real program as a screen reader meets it: on a private display and session bus, with the
// accessibility bus started, a script walks the trees of the main window, the settings dialog, the
// help window and the full-screen preview, opening each through its accessible action, and names
// every control that has no name, carries padding blanks, or cannot be operated.
class TestAccessibilityEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyControlIsNamedAndOperable();
};

void TestAccessibilityEndToEnd::everyControlIsNamedAndOperable()
{
    XvfbDisplay display;
    QVERIFY2(display.isRunning(), "Xvfb did not start");
    ProgramCopy program;
    QVERIFY(QFile::copy(QStringLiteral(PELLAVO_HELP_FILE), program.path(QStringLiteral("Pellavo.qch"))));
    QTemporaryDir home;
    QProcessEnvironment environment = x11DesktopEnvironment(display, home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());

    QProcess walk;
    walk.setProcessEnvironment(environment);
    walk.setProcessChannelMode(QProcess::MergedChannels);
    const QString dump = home.filePath(QStringLiteral("tree.txt"));
    walk.start(QStringLiteral("dbus-run-session"),
               {QStringLiteral("--"), QStringLiteral("/usr/bin/python3"), QStringLiteral(ACCESSIBLE_TREE_SCRIPT),
                program.executable(), dump});
    QVERIFY(walk.waitForStarted());
    const bool finished = walk.waitForFinished(2 * WaitLimitMs);
    if (!finished) {
        walk.kill();
        walk.waitForFinished(2000);
    }
    const QByteArray output = walk.readAll();
    QFile tree(dump);
    const QByteArray trees = tree.open(QIODevice::ReadOnly) ? tree.readAll() : QByteArray();
    QVERIFY2(finished, output.constData());
    QVERIFY2(walk.exitStatus() == QProcess::NormalExit && walk.exitCode() == 0,
             (output + "\n--- the trees:\n" + trees).constData());
    // Each window was walked.
    for (const char *window : {"dialog '設定'", "frame 'はじめに - Pellavo ヘルプ'", "frame '全画面プレビュー'"})
        QVERIFY2(trees.contains(window), window);
}

QTEST_GUILESS_MAIN(TestAccessibilityEndToEnd)
#include "tst_accessibility_e2e.moc"
