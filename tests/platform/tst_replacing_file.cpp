#include "child_process.h"
#include "picture_support.h"
#include "platform/replacing_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

// A file replaced whole, in a folder where another program may make names at the same moment.
class TestReplacingFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void plantedLinkIsNeverWrittenThrough();
};

// A link that appears at the temporary file's name just before the writer creates it would turn
// the write into one of the file it points to.
void TestReplacingFile::plantedLinkIsNeverWrittenThrough()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Pellavo.ini"));
    const QString victim = folder.filePath(QStringLiteral("victim"));
    writeFile(path, "before");
    writeFile(victim, "the victim's own");
    qputenv("LD_PRELOAD", PLANTING_OPEN);
    qputenv("PELLAVO_PLANT_BESIDE", QFile::encodeName(path));
    qputenv("PELLAVO_PLANT_TARGET", QFile::encodeName(victim));
    // A sanitized build would refuse a library preloaded before its own runtime.
    const QByteArray sanitizer = qgetenv("ASAN_OPTIONS");
    qputenv("ASAN_OPTIONS", sanitizer + (sanitizer.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
    ChildLimits limits;
    limits.wallSeconds = 60;
    const ChildResult result = runSelf({QStringLiteral("--write"), path}, limits);
    qunsetenv("LD_PRELOAD");
    qunsetenv("PELLAVO_PLANT_BESIDE");
    qunsetenv("PELLAVO_PLANT_TARGET");
    qputenv("ASAN_OPTIONS", sanitizer);
    QVERIFY2(result.succeeded(), result.describe().constData());
    QCOMPARE(result.output.trimmed().split('\n').constLast(), QByteArray("written"));
    // The link was planted, and left alone.
    const QStringList links =
        QDir(folder.path())
            .entryList({QStringLiteral("Pellavo.ini.*")}, QDir::AllEntries | QDir::System | QDir::Hidden);
    QCOMPARE(links.size(), 1);
    QVERIFY(QFileInfo(folder.filePath(links.first())).isSymLink());
    QCOMPARE(contentOf(victim), QByteArray("the victim's own"));
    QVERIFY(!QFileInfo(path).isSymLink());
    QCOMPARE(contentOf(path), QByteArray("after"));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--write") == 0) {
        ReplacingFile file(QFile::decodeName(argv[2]));
        if (!file.open() || file.write("after") != 5 || !file.commit())
            std::printf("refused: %s\n", qPrintable(file.errorString()));
        else
            std::printf("written\n");
        return 0;
    }
    TestReplacingFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_replacing_file.moc"
