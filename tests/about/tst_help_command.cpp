/*
 * Tests which help file the program picks and what the help command asks of the viewer. The path
 * tests call the free function on an in-memory file system, so no real installation plays a part.
 * The command test uses real temporary folders and adds the help files between triggers, which
 * shows that the path is worked out anew each time.
 */
#include "about/help_file.h"
#include "main/form1.h"
#include "memory_file_system.h"
#include "test_platform.h"

#include <QAction>
#include <QFile>
#include <QTest>

class TestHelpCommand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void helpFilePath_data();
    void helpFilePath();
    void folderNamedLikeHelpFileIsNoHelpFile();
    void topicCommandAsksViewerAndChangesNothing();
};

void TestHelpCommand::helpFilePath_data()
{
    QTest::addColumn<QString>("installedFolder");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("expected");

    const QString beside = QStringLiteral("/opt/Tools/Pellavo/Pellavo.qch");
    const QString installed = QStringLiteral("/usr/share/pellavo/Pellavo.qch");
    const QString installedFolder = QStringLiteral("/usr/share/pellavo");
    QTest::newRow("beside the program") << installedFolder << QStringList{beside} << beside;
    // With both files present, the one beside the program must win.
    QTest::newRow("beside wins over installed") << installedFolder << QStringList{beside, installed} << beside;
    QTest::newRow("installed program") << installedFolder << QStringList{installed} << installed;
    // The viewer then reports the missing file under the name the program looked for first.
    QTest::newRow("missing everywhere") << installedFolder << QStringList{} << beside;
    QTest::newRow("no installed folder") << QString() << QStringList{installed} << beside;
}

void TestHelpCommand::helpFilePath()
{
    QFETCH(QString, installedFolder);
    QFETCH(QStringList, files);
    QFETCH(QString, expected);

    MemoryFileSystem fileSystem;
    for (const char *folder : {"/opt", "/opt/Tools", "/opt/Tools/Pellavo", "/usr", "/usr/share", "/usr/share/pellavo"})
        fileSystem.addFolder(QString::fromLatin1(folder));
    for (const QString &file : files)
        fileSystem.addFile(file);

    // The leading :: is needed: inside this class the plain name would find the test slot of the
    // same name.
    QCOMPARE(::helpFilePath(QStringLiteral("/opt/Tools/Pellavo"), installedFolder, fileSystem), expected);
}

void TestHelpCommand::folderNamedLikeHelpFileIsNoHelpFile()
{
    MemoryFileSystem fileSystem;
    // Here /opt/Pellavo/Pellavo.qch is a folder, so a check for mere existence would stop at it
    // and miss the installed file.
    for (const char *folder :
         {"/opt", "/opt/Pellavo", "/opt/Pellavo/Pellavo.qch", "/usr", "/usr/share", "/usr/share/pellavo"})
        fileSystem.addFolder(QString::fromLatin1(folder));
    fileSystem.addFile(QStringLiteral("/usr/share/pellavo/Pellavo.qch"));
    QCOMPARE(::helpFilePath(QStringLiteral("/opt/Pellavo"), QStringLiteral("/usr/share/pellavo"), fileSystem),
             QStringLiteral("/usr/share/pellavo/Pellavo.qch"));
}

void TestHelpCommand::topicCommandAsksViewerAndChangesNothing()
{
    TestPlatform test;
    QTemporaryDir installed;
    Platform platform = test.platform();
    // The installed folder is a temporary one, so a help file installed on the machine cannot
    // change the result.
    platform.installedDataFolder = installed.path();
    Form1 form(platform);
    form.Form_Load();
    const QString title = form.windowTitle();
    const QString current = form.currentFile();

    form.IDM_TOPIC->trigger();
    // An empty file is enough, as the command only has to find it. The three triggers run with no
    // file, with the installed one, and with both.
    QFile installedHelp(installed.filePath(QStringLiteral("Pellavo.qch")));
    QVERIFY(installedHelp.open(QIODevice::WriteOnly));
    installedHelp.close();
    form.IDM_TOPIC->trigger();
    QFile besideHelp(test.path(QStringLiteral("Pellavo.qch")));
    QVERIFY(besideHelp.open(QIODevice::WriteOnly));
    besideHelp.close();
    form.IDM_TOPIC->trigger();

    // Requests are compared in order: the fallback beside the program, then the installed file,
    // then the one beside the program, now real.
    QCOMPARE(test.help.requests, (QStringList{test.path(QStringLiteral("Pellavo.qch")), installedHelp.fileName(),
                                              test.path(QStringLiteral("Pellavo.qch"))}));
    QVERIFY(test.messages.shown.isEmpty());
    QCOMPARE(form.windowTitle(), title);
    QCOMPARE(form.currentFile(), current);
    // The form was never shown, and asking for help must not show it.
    QVERIFY(!form.isVisible());
}

QTEST_MAIN(TestHelpCommand)
#include "tst_help_command.moc"
