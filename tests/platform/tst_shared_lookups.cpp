/*
 * Expands lists of paths with ChangeLongfile twice, straight on a file system and through
 * SharedFolderLookups, and checks that the shared way gives the same texts and ignore-case answers
 * while asking the file system less. Table rows carry a function that builds a Tree, so one test
 * body serves both an in-memory file system and a temporary folder on disk. The two counting tests
 * use subclasses of the memory file system that tally the calls reaching them. In each test the
 * file system is filled first, and it outlives the lookups object built on it.
 */
#include "state/long_path.h"
#include "memory_file_system.h"
#include "platform/file_system.h"
#include "platform/shared_lookups.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include <unistd.h>

// Expanding many paths through shared folder lookups must give, path for path, what expanding each
// on its own gives, whatever the order and however the paths share their folders.
class TestSharedLookups : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void givesThePlainResult_data();
    void givesThePlainResult();
    void looksEachFolderUpOnce();
    void missingPathsAnswerAsTheirFolder();
};

namespace {

// A file system and the folder the table's paths are under ("" for the in-memory ones).
struct Tree {
    std::unique_ptr<FileSystem> fileSystem;
    QString root;
    // Holds the temporary folder for as long as the tree is in use, since QTemporaryDir deletes
    // its folder when destroyed. Null for the in-memory tree.
    std::unique_ptr<QTemporaryDir> keep;
};
using MakeTree = std::function<Tree()>;

// A FAT stick as the memory file system stands in for it: aliases, any letter case, hidden entries.
Tree fatStick()
{
    auto fs = std::make_unique<MemoryFileSystem>();
    fs->addFolder(QStringLiteral("/Photo Album"));
    fs->addAlias(QStringLiteral("/Photo Album"), QStringLiteral("PHOTOA~1"));
    fs->addFolder(QStringLiteral("/Photo Album/Summer Holiday"));
    fs->addAlias(QStringLiteral("/Photo Album/Summer Holiday"), QStringLiteral("SUMMER~1"));
    fs->addFile(QStringLiteral("/Photo Album/Summer Holiday/Beach Sunset.jpg"));
    fs->addAlias(QStringLiteral("/Photo Album/Summer Holiday/Beach Sunset.jpg"), QStringLiteral("BEACHS~1.JPG"));
    fs->addFile(QStringLiteral("/Photo Album/Summer Holiday/Dunes.jpg"));
    fs->addFolder(QStringLiteral("/Photo Album/Winter"));
    fs->addFile(QStringLiteral("/Photo Album/Winter/Snow.jpg"));
    fs->addFile(QStringLiteral("/Photo Album/secret.jpg"), true);
    fs->addFolder(QStringLiteral("/Private"), true);
    // Not flagged itself, but it lies under a flagged folder, so the table also covers a hidden
    // parent above plain entries.
    fs->addFolder(QStringLiteral("/Private/Inner"));
    fs->addFile(QStringLiteral("/Private/Inner/beach.jpg"));
    fs->addFile(QStringLiteral("/Beach.jpg"));
    return Tree{std::move(fs), QString(), nullptr};
}

// Real folders of this machine: links to folders, a dangling link, a file where a folder is expected.
Tree realFolders()
{
    auto dir = std::make_unique<QTemporaryDir>();
    const QDir base(dir->path());
    // mkpath makes the parents too, so 写真 and 写真/2019 exist after this line.
    base.mkpath(QStringLiteral("写真/2019/夏"));
    base.mkpath(QStringLiteral("写真/2020"));
    base.mkpath(QStringLiteral(".hidden"));
    for (const char *name :
         {"写真/2019/夏/a.jpg", "写真/2019/夏/b.jpg", "写真/2020/c.jpg", "写真/top.jpg", ".hidden/.x.jpg"}) {
        QFile file(base.filePath(QString::fromUtf8(name)));
        // Opening for writing is enough to create an empty file; only the names matter to these
        // lookups.
        file.open(QIODevice::WriteOnly);
    }
    // Link names are absolute, but their targets are relative and resolve against the folder
    // holding the link. So link leads to 写真/2019 under this root, and dangling points at a name
    // that is not created here.
    const QByteArray root = QFile::encodeName(dir->path());
    (void)symlink("写真/2019", (root + "/link").constData());
    (void)symlink("nowhere", (root + "/dangling").constData());
    // Braced initialisers run left to right, so dir->path() is read before dir is moved from.
    return Tree{std::make_unique<PosixFileSystem>(), dir->path(), std::move(dir)};
}

// Counts the lookups that reach the file system.
class CountingFileSystem : public MemoryFileSystem {
public:
    QString lookupEntry(const QString &path, bool directoryLookup) const override
    {
        ++lookups;
        return MemoryFileSystem::lookupEntry(path, directoryLookup);
    }
    // Mutable because lookupEntry is const and still has to count.
    mutable int lookups = 0;
};

} // namespace

void TestSharedLookups::givesThePlainResult_data()
{
    // The column holds the maker, not the tree: a Tree owns unique pointers and cannot be copied
    // into test data. It also means the real folders are created only when their row runs.
    QTest::addColumn<MakeTree>("makeTree");
    QTest::addColumn<QStringList>("paths");
    // The explicit MakeTree makes the value's type match the column; a bare function name would be
    // passed as a function pointer.
    QTest::newRow("FAT stick") << MakeTree(fatStick)
                               << QStringList{
                                      "/PHOTOA~1/SUMMER~1/BEACHS~1.JPG",
                                      "/photo album/summer holiday/dunes.jpg",
                                      "/Photo Album/Summer Holiday/Dunes.jpg",
                                      "/PHOTOA~1/summer~1/Dunes.jpg",
                                      "/Photo Album/Summer Holiday/missing.jpg",
                                      "/Photo Album/Missing Folder/Snow.jpg",
                                      "/photo album/winter/snow.jpg",
                                      "/PHOTOA~1/secret.jpg",
                                      "/Private/Inner/beach.jpg",
                                      "/private/inner/BEACH.JPG",
                                      "/BEACH.JPG",
                                      "/photoa~1/summer~1",
                                      "/Photo Album//Winter/Snow.jpg",
                                      "/",
                                      "",
                                      "/PHOTOA~1/SUMMER~1/BEACHS~1.JPG",
                                  };
    // These paths are relative; the test puts the temporary folder's path in front of them.
    QTest::newRow("real folders") << MakeTree(realFolders)
                                  << QStringList{
                                         "写真/2019/夏/a.jpg",
                                         "写真/2019/夏/b.jpg",
                                         "写真/2019/夏/missing.jpg",
                                         "写真/2019/冬/a.jpg",
                                         "写真/2020/c.jpg",
                                         "写真/top.jpg",
                                         "写真/2019/夏",
                                         "写真/2019/夏/",
                                         "写真//2020/c.jpg",
                                         "写真/./2020/c.jpg",
                                         "写真/2020/../top.jpg",
                                         "link/夏/a.jpg",
                                         "dangling/a.jpg",
                                         "dangling",
                                         "写真/top.jpg/a.jpg",
                                         ".hidden/.x.jpg",
                                         "写真/2019/夏/A.JPG",
                                         "写真/2019/夏/a.jpg",
                                     };
}

void TestSharedLookups::givesThePlainResult()
{
    QFETCH(MakeTree, makeTree);
    QFETCH(QStringList, paths);
    const Tree tree = makeTree();
    // The empty path stays empty, and the in-memory paths are already absolute. Only the real
    // folders' rows get the root in front.
    for (QString &path : paths)
        if (!tree.root.isEmpty() && !path.isEmpty())
            path = tree.root + QLatin1Char('/') + path;

    QStringList plain;
    QList<bool> plainIgnores;
    for (const QString &path : std::as_const(paths)) {
        // ChangeLongfile rewrites its argument in place, so it works on a copy and the list stays
        // fit for the later passes.
        QString expanded = path;
        bool ignores = false;
        ChangeLongfile(expanded, *tree.fileSystem, &ignores);
        plain << expanded;
        plainIgnores << ignores;
    }
    // Forwards, and backwards so that each path meets the folders the others left known.
    for (const bool backwards : {false, true}) {
        // Built anew for each direction, so the backward pass starts with nothing learned from the
        // forward one.
        const SharedFolderLookups shared(*tree.fileSystem);
        QStringList sharedResults(paths.size());
        QList<bool> sharedIgnores(paths.size());
        for (qsizetype k = 0; k < paths.size(); ++k) {
            // With the 16 FAT stick paths, going backwards, k = 0 gives i = 15 and k = 15 gives i
            // = 0. Results are stored at i, so both directions compare with plain in the same
            // order.
            const qsizetype i = backwards ? paths.size() - 1 - k : k;
            QString expanded = paths.at(i);
            bool ignores = false;
            ChangeLongfile(expanded, shared, &ignores);
            sharedResults[i] = expanded;
            sharedIgnores[i] = ignores;
        }
        QCOMPARE(sharedResults, plain);
        QCOMPARE(sharedIgnores, plainIgnores);
    }
}

void TestSharedLookups::looksEachFolderUpOnce()
{
    CountingFileSystem fs;
    fs.addFolder(QStringLiteral("/Pictures"));
    fs.addFolder(QStringLiteral("/Pictures/2019"));
    fs.addFolder(QStringLiteral("/Pictures/2020"));
    QStringList paths;
    for (int i = 0; i < 50; ++i) {
        // Even i goes to 2019 and odd i to 2020: 0 gives /Pictures/2019/0.jpg and 1 gives
        // /Pictures/2020/1.jpg. Each folder gets 25 files, and successive paths switch folders.
        const QString path = QStringLiteral("/Pictures/%1/%2.jpg").arg(2019 + i % 2).arg(i);
        fs.addFile(path);
        paths << path;
    }
    const SharedFolderLookups shared(fs);
    // Taken by value because ChangeLongfile changes the path it is given.
    for (QString path : std::as_const(paths))
        ChangeLongfile(path, shared);
    // /Pictures, /Pictures/2019 and /Pictures/2020 once each, and every file's own lookup.
    QCOMPARE(fs.lookups, 3 + 50);
}

void TestSharedLookups::missingPathsAnswerAsTheirFolder()
{
    // A stick that ignores letter case below /Stick, a disk that does not elsewhere.
    class TwoDisks : public MemoryFileSystem {
    public:
        mutable int questions = 0;
        bool ignoresCase(const QString &path) const override
        {
            // Counts each question that gets past the shared lookups to the file system.
            ++questions;
            return path.startsWith(QLatin1String("/Stick"));
        }
    };
    TwoDisks fs;
    fs.addFolder(QStringLiteral("/Stick"));
    fs.addFolder(QStringLiteral("/Disk"));
    QStringList paths;
    // The gone folders are not added, only their parents. The 40 paths alternate between the two
    // folders, so remembering just the latest folder's answer would not keep the count at two.
    for (int i = 0; i < 20; ++i)
        paths << QStringLiteral("/Stick/gone/%1.jpg").arg(i) << QStringLiteral("/Disk/gone/%1.jpg").arg(i);
    const SharedFolderLookups shared(fs);
    for (const QString &path : std::as_const(paths)) {
        QString expanded = path;
        bool ignores = false;
        ChangeLongfile(expanded, shared, &ignores);
        // The expected answer follows the same prefix rule as ignoresCase above, so an answer
        // remembered for one folder and given for the other would fail here.
        QCOMPARE(ignores, path.startsWith(QLatin1String("/Stick")));
        // Nothing on these disks matches the missing part, so the path must come back unchanged.
        QCOMPARE(expanded, path);
    }
    // Once for each folder the missing pictures lay in.
    QCOMPARE(fs.questions, 2);
}

QTEST_GUILESS_MAIN(TestSharedLookups)
#include "tst_shared_lookups.moc"
