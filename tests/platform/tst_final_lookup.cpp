/*
 * Compares two ways to the same answer on one PosixFileSystem object: its own attributesAndEntry
 * and folderNames, and the general versions in the base class FileSystem. The expected values are
 * not written down; agreement is the whole test. Each row builds its files in a new temporary
 * folder, then both versions get the same path.
 */
#include "platform/file_system.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The system's one-call answers about a path must be those of the separate calls they replace.
class TestFinalLookup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void agreesWithTheTwoCalls_data();
    void agreesWithTheTwoCalls();
    void folderNamesAgreeWithOneLookupEach_data();
    void folderNamesAgreeWithOneLookupEach();
};

void TestFinalLookup::agreesWithTheTwoCalls_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"file.jpg", "folder", "link to file", "link to folder", "dangling link", "missing",
                             "folder/inner.jpg", "folder/.", "folder/..", "写真 1.jpg"})
        QTest::newRow(name) << QString::fromUtf8(name);
    // The root has no parent folder and no name of its own, unlike the rows above.
    QTest::newRow("root") << QStringLiteral("/");
}

void TestFinalLookup::agreesWithTheTwoCalls()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    for (const QString &file :
         {QStringLiteral("file.jpg"), QStringLiteral("folder/inner.jpg"), QStringLiteral("写真 1.jpg")}) {
        QFile f(dir.filePath(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("file.jpg")), dir.filePath(QStringLiteral("link to file"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("folder")), dir.filePath(QStringLiteral("link to folder"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("dangling link"))));

    // Names are joined to the temporary folder, except an absolute one, which is used as it
    // stands.
    const QString path = name.startsWith(QLatin1Char('/')) ? name : dir.filePath(name);
    PosixFileSystem fs;
    const auto together = fs.attributesAndEntry(path);
    // The qualified name bypasses virtual dispatch, so the base class version runs on the same
    // object. Without it, the override would be compared with itself.
    const auto apart = fs.FileSystem::attributesAndEntry(path);
    QCOMPARE(together.has_value(), apart.has_value());
    // Both are empty here, as the line above has checked, so there is nothing left to compare or
    // dereference.
    if (!together)
        return;
    QCOMPARE(together->attributes, apart->attributes);
    QCOMPARE(together->name, apart->name);
    QCOMPARE(together->ignoresCase, apart->ignoresCase);
}

void TestFinalLookup::folderNamesAgreeWithOneLookupEach_data()
{
    QTest::addColumn<QString>("name");
    // Rows where splitting a path by hand easily differs from asking the system: doubled slashes,
    // dot parts, a missing folder, a file used as a folder, links along the way and a trailing
    // slash.
    for (const char *name :
         {"folder/inner.jpg", "folder//inner.jpg", "folder/./inner.jpg", "folder/../file.jpg", "missing/folder/x.jpg",
          "file.jpg/x", "link to folder/inner.jpg", "写真 1/夏/x.jpg", "folder/", "dangling link/x"})
        QTest::newRow(name) << QString::fromUtf8(name);
    QTest::newRow("relative") << QStringLiteral("relative/path/x.jpg");
    QTest::newRow("root") << QStringLiteral("/");
}

void TestFinalLookup::folderNamesAgreeWithOneLookupEach()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("写真 1/夏")));
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    QFile file(dir.filePath(QStringLiteral("file.jpg")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("folder")), dir.filePath(QStringLiteral("link to folder"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("dangling link"))));

    // Plain joining keeps doubled slashes and dot parts as written; a cleaned path would make
    // those rows pointless. The relative row stays relative and so refers to the working
    // directory.
    const QString path = name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1String("relative"))
                             ? name
                             : dir.path() + QLatin1Char('/') + name;
    PosixFileSystem fs;
    QCOMPARE(fs.folderNames(path), fs.FileSystem::folderNames(path));
}

QTEST_GUILESS_MAIN(TestFinalLookup)
#include "tst_final_lookup.moc"
