/*
 * Checks how ChangeLongfile rewrites a path in place, using the file system it is handed. An
 * in-memory one supplies short aliases, lookup in any letter case and hidden entries; temporary
 * folders on disk then cover dot names, unusual characters and relative paths. In the rows here, a
 * part that is found takes its stored name, a hidden part drops out of the result, and a path
 * whose last part names nothing comes back as given.
 */
#include "state/long_path.h"
#include "memory_file_system.h"
#include "platform/file_system.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// A stand-in for a FAT stick: short aliases, any letter case, and a hidden folder and file.
static MemoryFileSystem aliasedFileSystem()
{
    MemoryFileSystem fs;
    fs.addFolder(QStringLiteral("/Photo Album"));
    // An alias replaces one name, not a whole path, so each level gets its own.
    // /PHOTOA~1/SUMMER~1/BEACHS~1.JPG can therefore only be resolved step by step from the root.
    fs.addAlias(QStringLiteral("/Photo Album"), QStringLiteral("PHOTOA~1"));
    fs.addFolder(QStringLiteral("/Photo Album/Summer Holiday"));
    fs.addAlias(QStringLiteral("/Photo Album/Summer Holiday"), QStringLiteral("SUMMER~1"));
    fs.addFile(QStringLiteral("/Photo Album/Summer Holiday/Beach Sunset.jpg"));
    fs.addAlias(QStringLiteral("/Photo Album/Summer Holiday/Beach Sunset.jpg"), QStringLiteral("BEACHS~1.JPG"));
    fs.addFile(QStringLiteral("/Beach.jpg"));
    fs.addFolder(QStringLiteral("/Private"), true);
    // Differs from /Beach.jpg in the root by its small b, so that the expected result shows which
    // of the two files was found.
    fs.addFile(QStringLiteral("/Private/beach.jpg"));
    fs.addFile(QStringLiteral("/Photo Album/secret.jpg"), true);
    return fs;
}

class TestLongPath : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void expands_data();
    void expands();
    void realFolders_data();
    void realFolders();
    void relativePathBecomesAbsolute();
};

void TestLongPath::expands_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("short aliases") << "/PHOTOA~1/SUMMER~1/BEACHS~1.JPG"
                                   << "/Photo Album/Summer Holiday/Beach Sunset.jpg";
    QTest::newRow("another letter case") << "/photo album/summer holiday/beach sunset.jpg"
                                         << "/Photo Album/Summer Holiday/Beach Sunset.jpg";
    QTest::newRow("names nothing, folders exist") << "/Photo Album/Summer Holiday/missing.jpg"
                                                  << "/Photo Album/Summer Holiday/missing.jpg";
    QTest::newRow("directly under the root") << "/BEACH.JPG"
                                             << "/Beach.jpg";
    // Only the name Private disappears; the search still goes on inside that folder. The result
    // /beach.jpg has the small b of the file there, whereas a lookup in the root would have given
    // /Beach.jpg.
    QTest::newRow("hidden folder on the way left out") << "/Private/beach.jpg"
                                                       << "/beach.jpg";
    // With the last part left out, the result is the folder that holds the file, without a slash
    // at the end.
    QTest::newRow("hidden file at the end left out") << "/PHOTOA~1/secret.jpg"
                                                     << "/Photo Album";
    QTest::newRow("a folder") << "/photoa~1/summer~1"
                              << "/Photo Album/Summer Holiday";
    // The empty path and the lone root have no names to look up and must come back unchanged.
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("root alone") << "/"
                                << "/";
}

void TestLongPath::expands()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    const MemoryFileSystem fs = aliasedFileSystem();
    QString path = input;
    ChangeLongfile(path, fs);
    QCOMPARE(path, expected);
}

void TestLongPath::realFolders_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("expected");
    // The number sign and %20 are ordinary characters in a file name here; treating the path as a
    // URL would change them.
    QTest::newRow("exact names") << "写真/海 #1 %20.jpg"
                                 << "写真/海 #1 %20.jpg";
    QTest::newRow("names nothing") << "写真/nothing.jpg"
                                   << "写真/nothing.jpg";
    QTest::newRow("a folder") << "写真"
                              << "写真";
    // A leading dot does not make a name hidden for this function: both dot names stay, unlike the
    // entries marked hidden in the in-memory file system.
    QTest::newRow("dot name") << ".hidden/.x.jpg"
                              << ".hidden/.x.jpg";
    // A case-sensitive file system stores no other case: the wrong case names nothing.
    QTest::newRow("wrong case names nothing") << "写真/海 #1 %20.JPG"
                                              << "写真/海 #1 %20.JPG";
}

void TestLongPath::realFolders()
{
    QFETCH(QString, relative);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("写真")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral(".hidden")));
    for (const QString &name : {QStringLiteral("写真/海 #1 %20.jpg"), QStringLiteral(".hidden/.x.jpg")}) {
        QFile file(dir.filePath(name));
        // Opening for writing creates the file; it stays empty, as only its name matters.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    PosixFileSystem fs;
    QString path = dir.filePath(relative);
    ChangeLongfile(path, fs);
    // The temporary folder's own path is part of the input, so it has to come through unchanged as
    // well.
    QCOMPARE(path, dir.filePath(expected));
}

void TestLongPath::relativePathBecomesAbsolute()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("a b.jpg")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QString previous = QDir::currentPath();
    // A relative path is resolved against the working folder, which belongs to the whole process;
    // the old one is kept above to be restored.
    QVERIFY(QDir::setCurrent(dir.path()));
    PosixFileSystem fs;
    QString path = QStringLiteral("a b.jpg");
    ChangeLongfile(path, fs);
    QString missing = QStringLiteral("nothing.jpg");
    ChangeLongfile(missing, fs);
    // Restored before the comparisons, because a failing QCOMPARE leaves the function at once and
    // would leave later code in a folder that is about to be deleted.
    QDir::setCurrent(previous);
    // The system reports the working folder with symbolic links resolved, so the expected path is
    // built from the canonical one in case the temporary folder is reached through a link.
    QCOMPARE(path, QDir(dir.path()).canonicalPath() + QStringLiteral("/a b.jpg"));
    // A name that is not found is not made absolute either: it stays exactly as it was given.
    QCOMPARE(missing, QStringLiteral("nothing.jpg"));
}

QTEST_GUILESS_MAIN(TestLongPath)
#include "tst_long_path.moc"
