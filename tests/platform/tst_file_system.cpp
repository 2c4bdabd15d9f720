/*
 * Checks PosixFileSystem on real files, folders and links in a temporary folder. That folder is
 * filled once in initTestCase and then only read, so the cases can run in any order. They cover
 * existence, attributes and the stored name of an entry.
 */
#include "platform/file_system.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestFileSystem : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void existence_data();
    void existence();
    void attributes();
    void lookupGivesNameAsStored();

private:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
};

void TestFileSystem::initTestCase()
{
    // Creates both levels, and the loop below needs the outer one for its last file.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("写真/sub folder")));
    for (const char *name : {"a.jpg", ".hidden.jpg", "写真/海 #1 %20.jpg"}) {
        QFile file(path(QString::fromUtf8(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(path(QStringLiteral("a.jpg")), path(QStringLiteral("link.jpg"))));
    // A symbolic link can be made without its target, which gives the dangling case.
    QVERIFY(QFile::link(path(QStringLiteral("gone.jpg")), path(QStringLiteral("dangling.jpg"))));
}

void TestFileSystem::existence_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::newRow("file") << "a.jpg" << true;
    QTest::newRow("name beginning with a dot") << ".hidden.jpg" << true;
    // The %20 is part of the name on disk; decoding it as in a URL would miss the file.
    QTest::newRow("Japanese, blanks, # and %") << "写真/海 #1 %20.jpg" << true;
    QTest::newRow("link to a file") << "link.jpg" << true;
    // Links are followed, so the missing target decides, not the link itself.
    QTest::newRow("dangling link") << "dangling.jpg" << false;
    QTest::newRow("folder") << "写真" << false;
    QTest::newRow("missing") << "b.jpg" << false;
}

void TestFileSystem::existence()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    PosixFileSystem fs;
    QCOMPARE(fs.fileExists(path(name)), exists);
    QVERIFY(!fs.fileExists(QString()));
}

void TestFileSystem::attributes()
{
    PosixFileSystem fs;
    QCOMPARE(fs.attributes(path(QStringLiteral("写真"))), std::optional<quint32>(FileSystem::DirectoryAttribute));
    // Zero is a valid answer for a plain file, distinct from the empty optional that a missing or
    // empty path gives.
    QCOMPARE(fs.attributes(path(QStringLiteral("a.jpg"))), std::optional<quint32>(0));
    QVERIFY(!fs.attributes(path(QStringLiteral("missing"))));
    QVERIFY(!fs.attributes(QString()));
}

void TestFileSystem::lookupGivesNameAsStored()
{
    PosixFileSystem fs;
    QCOMPARE(fs.lookupEntry(path(QStringLiteral("写真/sub folder")), true), QStringLiteral("sub folder"));
    // The flag has to fit the kind of entry: the folder found with true is not found with false.
    QCOMPARE(fs.lookupEntry(path(QStringLiteral("写真/sub folder")), false), QString());
    QCOMPARE(fs.lookupEntry(path(QStringLiteral("写真/海 #1 %20.jpg")), false), QStringLiteral("海 #1 %20.jpg"));
    // The stored name is a.jpg, so a spelling that differs in case finds nothing.
    QCOMPARE(fs.lookupEntry(path(QStringLiteral("A.JPG")), false), QString());
}

QTEST_GUILESS_MAIN(TestFileSystem)
#include "tst_file_system.moc"
