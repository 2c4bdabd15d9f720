/*
 * Checks the settings text in memory and the settings file on disk. Most tests turn values into
 * bytes with formatSettings, or supply damaged bytes by hand, and pass them through readAll, which
 * collects what SettingsReader makes of them for comparison. The last three tests call
 * writeSettingsFile in temporary folders and look at what is left there after success and after
 * failure. The tests share no state, so their order does not matter.
 */
#include "main/settings_file.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// What one pass of the reader gave. The count inside values is the one the file announces, so it
// may differ from the number of paths: a file announcing 5 and holding 2 gives 5 and two paths.
struct Read {
    SettingsValues values;
    QStringList paths;
};

// Takes the numbers first and then the paths, the order in which they stand in the file. The loop
// ends when nextPath gives no value; a path that is merely blank still counts as one.
Read readAll(const QByteArray &content)
{
    // QBuffer works on the array it is given instead of a copy of its own and needs a non-const
    // one, so this copy has to outlive the buffer.
    QByteArray copy = content;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    SettingsReader reader(buffer);
    Read result{reader.values(), {}};
    while (const auto path = reader.nextPath())
        result.paths << *path;
    return result;
}

// Lists the seven numbers in the order of the first line, so that one comparison covers them all.
QList<qint64> numbers(const SettingsValues &v)
{
    return {v.count, v.position, v.state.r, v.state.g, v.state.b, v.state.xx, v.state.yy};
}

// The text for a file that cannot be opened keeps it distinct from an empty file.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Lowers the limit on the size of files this process writes, for the lifetime of the object.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Past the limit the system would end the process with SIGXFSZ instead of failing the write.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        // The old limits are kept whole and only the soft one is lowered: a process without
        // privileges may raise that again up to the hard limit, which the destructor relies on.
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit lowered = m_previous;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        // The limit is lifted before the signal handler returns, so no write in between can end
        // the process.
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

} // namespace

// The settings file's format, its reader and its writer, without a window.
class TestSettingsFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstLineOfTheExample();
    // Qt Test runs a function ending in _data first and then calls its namesake once for each row.
    void format_data();
    void format();
    void roundTrip_data();
    void roundTrip();
    void entriesWithLineBreaksAreLeftOut();
    void damagedFiles_data();
    void damagedFiles();
    void writeReplacesTheWholeFile();
    void failedWriteLeavesThePreviousFile();
    void unwritableFolder();
};

void TestSettingsFile::firstLineOfTheExample()
{
    // The position counts from 0, so the second entry gives 1. A number has a blank in the place
    // of its sign and another blank after it, hence two blanks between numbers that are not
    // negative.
    const QByteArray file = formatSettings({QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg")},
                                           QStringLiteral("/p/b.jpg"), {0, 0, 128, 1024, 768});
    QCOMPARE(file, QByteArray(" 2  1  0  0  128  1024  768 \r\n/p/a.jpg\r\n/p/b.jpg\r\n"));
}

void TestSettingsFile::format_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("red");
    QTest::addColumn<QByteArray>("firstLine");
    const QString a = QStringLiteral("/p/a.jpg");
    const QString b = QStringLiteral("/p/b.jpg");
    QTest::newRow("empty history") << QStringList() << QStringLiteral("/p/PV_saved.bmp") << 0
                                   << QByteArray(" 0  0  0  0  0  800  600 \r\n");
    // A current picture that is not in the list gets the count as its position, here 2, one past
    // the last index.
    QTest::newRow("current not listed") << QStringList{a, b} << QStringLiteral("/p/PV_saved.bmp") << 0
                                        << QByteArray(" 2  2  0  0  0  800  600 \r\n");
    QTest::newRow("current differs in case only")
        << QStringList{a, b} << QStringLiteral("/p/A.jpg") << 0 << QByteArray(" 2  2  0  0  0  800  600 \r\n");
    QTest::newRow("first entry current") << QStringList{a, b} << a << 0 << QByteArray(" 2  0  0  0  0  800  600 \r\n");
    QTest::newRow("last match wins") << QStringList{a, b, a} << a << 0 << QByteArray(" 3  2  0  0  0  800  600 \r\n");
    // The minus sign takes the place of the leading blank, so only one blank separates 0 from -5.
    QTest::newRow("negative red") << QStringList{a} << a << -5 << QByteArray(" 1  0 -5  0  0  800  600 \r\n");
}

void TestSettingsFile::format()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, current);
    QFETCH(int, red);
    QFETCH(QByteArray, firstLine);
    const QByteArray file = formatSettings(entries, current, {qint16(red), 0, 0, 800, 600});
    // Without a line feed indexOf gives -1, the left part is empty and the comparison fails.
    QCOMPARE(file.left(file.indexOf('\n') + 1), firstLine);
    // One line end for the numbers and one for each entry: three entries need four.
    QCOMPARE(file.count("\r\n"), entries.size() + 1);
    QVERIFY(file.endsWith("\r\n"));
}

void TestSettingsFile::roundTrip_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("current");
    QTest::newRow("plain") << QStringList{QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg")} << 1;
    QTest::newRow("commas") << QStringList{QStringLiteral("/p/1,024,768.jpg"), QStringLiteral("/p/,.jpg")} << 0;
    QTest::newRow("leading and trailing blanks")
        << QStringList{QStringLiteral("  /p/a.jpg"), QStringLiteral("/p/b.jpg  "), QStringLiteral(" ")} << 2;
    QTest::newRow("Japanese") << QStringList{QStringLiteral("/写真/夏休み ﾌｧｲﾙ.jpg"), QStringLiteral("/壁紙.bmp")} << 1;
    QTest::newRow("hash, quotes and tabs")
        << QStringList{QStringLiteral("/p/#1.jpg"), QStringLiteral("/p/\"q\".jpg"), QStringLiteral("/p/\ta.jpg")} << 0;
    // The first entry looks like a line of numbers, yet must come back as a path with its blanks.
    QTest::newRow("numbers as paths") << QStringList{QStringLiteral(" 2  1 "), QStringLiteral("-5")} << 1;
    // A byte-order mark that begins a name is part of it, not a marker to drop.
    QTest::newRow("byte-order mark in a name")
        << QStringList{QStringLiteral("\uFEFF"), QStringLiteral("\uFEFF\uFEFF/p/a.jpg"),
                       QStringLiteral("/p/\uFEFF.jpg")}
        << 1;
}

void TestSettingsFile::roundTrip()
{
    QFETCH(QStringList, entries);
    QFETCH(int, current);
    // Looking the current entry up by index works because the entries of a row are all different;
    // with duplicates the last match would come back.
    const QByteArray file = formatSettings(entries, entries.at(current), {12, 34, 255, 1280, 960});
    const Read read = readAll(file);
    QCOMPARE(read.paths, entries);
    QCOMPARE(numbers(read.values), QList<qint64>({entries.size(), current, 12, 34, 255, 1280, 960}));
}

void TestSettingsFile::entriesWithLineBreaksAreLeftOut()
{
    const QStringList entries{QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b\n.jpg"), QStringLiteral("/p/c\r.jpg"),
                              QStringLiteral("/p/d.jpg")};
    // The current picture lies after the left-out entries; its position counts only those written.
    const QByteArray file = formatSettings(entries, QStringLiteral("/p/d.jpg"), {0, 0, 0, 640, 480});
    const Read read = readAll(file);
    QCOMPARE(read.paths, QStringList({QStringLiteral("/p/a.jpg"), QStringLiteral("/p/d.jpg")}));
    QCOMPARE(read.values.count, 2);
    // The current entry has index 3 in the list, but two entries before it were dropped.
    QCOMPARE(read.values.position, 1);
    // A left-out entry that is current is not in the file: the position is the count.
    const Read second = readAll(formatSettings(entries, QStringLiteral("/p/b\n.jpg"), {0, 0, 0, 640, 480}));
    QCOMPARE(second.values.position, 2);
}

void TestSettingsFile::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<qint64>>("values");
    QTest::addColumn<QStringList>("paths");
    using V = QList<qint64>;
    QTest::newRow("empty file") << QByteArray() << V{0, 0, 0, 0, 0, 0, 0} << QStringList();
    QTest::newRow("ends inside line 1") << QByteArray(" 2  1  9") << V{2, 1, 9, 0, 0, 0, 0} << QStringList();
    QTest::newRow("short line 1, paths follow")
        << QByteArray(" 2  1  9 \r\n/a\r\n/b\r\n") << V{2, 1, 9, 0, 0, 0, 0} << QStringList{"/a", "/b"};
    // The announced count is reported as it stands, and a last path without a line end still
    // counts.
    QTest::newRow("fewer lines than announced")
        << QByteArray(" 5  0  0  0  0  640  480 \r\n/a\r\n/b") << V{5, 0, 0, 0, 0, 640, 480} << QStringList{"/a", "/b"};
    QTest::newRow("more lines than announced")
        << QByteArray(" 1  0  0  0  0  640  480 \r\n/a\r\n/b\r\n") << V{1, 0, 0, 0, 0, 640, 480} << QStringList{"/a"};
    // The count cannot be relied on for reserving memory: reading has to stop at the end of the
    // file.
    QTest::newRow("huge count") << QByteArray(" 2147483647  0  0  0  0  640  480 \r\n/a\r\n")
                                << V{2147483647, 0, 0, 0, 0, 640, 480} << QStringList{"/a"};
    QTest::newRow("negative count") << QByteArray("-3  0  0  0  0  640  480 \r\n/a\r\n") << V{-3, 0, 0, 0, 0, 640, 480}
                                    << QStringList();
    // A field that is no whole number becomes 0 but keeps its place, so 640 and 480 still land in
    // the size.
    QTest::newRow("fields that are no whole numbers")
        << QByteArray(" 1  1.5  12abc  x  +  640  480 \r\n/a\r\n") << V{1, 0, 0, 0, 0, 640, 480} << QStringList{"/a"};
    // 70000 becomes 0 instead of wrapping round to 4464, while both ends of the 16-bit range are
    // accepted.
    QTest::newRow("colour beyond 16 bits") << QByteArray(" 0  0  70000 -32768  32767  640  480 \r\n")
                                           << V{0, 0, 0, -32768, 32767, 640, 480} << QStringList();
    QTest::newRow("numbers beyond 32 bits") << QByteArray(" 0  0  0  0  0  2147483648  99999999999999999999999 \r\n")
                                            << V{0, 0, 0, 0, 0, 0, 0} << QStringList();
    QTest::newRow("commas between numbers")
        << QByteArray("1,0,1,2,3,640,480\r\n/a\r\n") << V{1, 0, 1, 2, 3, 640, 480} << QStringList{"/a"};
    // Nothing between two commas counts as a field of 0, whereas blanks around a comma add no
    // field.
    QTest::newRow("empty fields between commas")
        << QByteArray("1,,1 , 2,3,640,480\r\n/a\r\n") << V{1, 0, 1, 2, 3, 640, 480} << QStringList{"/a"};
    QTest::newRow("line feeds alone") << QByteArray(" 2  1  0  0  0  640  480\n/a\n/b\n") << V{2, 1, 0, 0, 0, 640, 480}
                                      << QStringList{"/a", "/b"};
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF 1  0  0  0  0  640  480 \r\n/a\r\n")
                                     << V{1, 0, 0, 0, 0, 640, 480} << QStringList{"/a"};
    // The length is given because the data holds zero bytes, at which a plain C string would end.
    // The first field is no number, so the count is 0 and no path is read.
    QTest::newRow("binary junk") << QByteArray("\x01\x02\xFF\x00 7\r\n\x00\x01\r\n", 13) << V{0, 7, 0, 0, 0, 0, 0}
                                 << QStringList();
}

void TestSettingsFile::damagedFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<qint64>, values);
    QFETCH(QStringList, paths);
    const Read read = readAll(content);
    QCOMPARE(numbers(read.values), values);
    QCOMPARE(read.paths, paths);
}

void TestSettingsFile::writeReplacesTheWholeFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Pellavo.ini"));
    // The first content is far longer than the second, so leftovers of it would show if the file
    // were overwritten in place.
    QVERIFY(writeSettingsFile(path, QByteArray(5000, 'x')));
    const QByteArray shorter = formatSettings({QStringLiteral("/a")}, QStringLiteral("/a"), {0, 0, 0, 640, 480});
    QVERIFY(writeSettingsFile(path, shorter));
    QCOMPARE(contentOf(path), shorter);
    // No temporary file is left beside it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Pellavo.ini")});
}

void TestSettingsFile::failedWriteLeavesThePreviousFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Pellavo.ini"));
    const QByteArray previous = formatSettings({QStringLiteral("/a")}, QStringLiteral("/a"), {0, 0, 0, 640, 480});
    QVERIFY(writeSettingsFile(path, previous));
    QStringList many;
    for (int i = 0; i < 200; ++i)
        many << QStringLiteral("/pictures/holiday/%1.jpg").arg(i);
    // The 200 paths take more than 5000 bytes, well past the limit of 1000 set below.
    const QByteArray bigger = formatSettings(many, many.constLast(), {0, 0, 0, 640, 480});
    bool written = true;
    {
        // The block ends the limit before the checks, so the test's own output is not held to it.
        FileSizeLimit limit(1000);
        written = writeSettingsFile(path, bigger);
    }
    QVERIFY(!written);
    QCOMPARE(contentOf(path), previous);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Pellavo.ini")});
}

void TestSettingsFile::unwritableFolder()
{
    QTemporaryDir folder;
    // The parent folder does not exist; the write must report failure instead of creating it.
    QVERIFY(!writeSettingsFile(folder.filePath(QStringLiteral("no such folder/Pellavo.ini")), "x"));
}

// No window is needed, so the tests run without a display.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settings_file.moc"
