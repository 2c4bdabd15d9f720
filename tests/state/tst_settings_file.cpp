/*
 * Checks the bytes formatSettings makes, what SettingsReader gets back from whole and broken
 * files, and how writeSettingsFile and keepDamagedSettingsFile treat what is already on disk. A
 * reader is used in a fixed order: the numbers of the first line are there once it is constructed,
 * then nextPath is called until it gives nothing, and only then does isDamaged speak for the whole
 * file. Some tests change the state of the process (file size limit, environment, umask) and put
 * it back. The program also starts itself again as a child that does a single write while flushes
 * fail.
 */
#include "child_process.h"
#include "picture_support.h"

#include "state/settings_file.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What one pass over a settings file yields: the numbers of its first line, the paths below it and
// whether the reader took it for damaged.
struct Read {
    SettingsValues values;
    QStringList paths;
    bool damaged = false;
};

// Asks for the damage last, because a broken line further down shows only when the reader gets
// there.
Read readAll(const QByteArray &content)
{
    // QBuffer works on the array it is pointed to, so the copy has to outlive both the buffer and
    // the reader.
    QByteArray copy = content;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    SettingsReader reader(buffer);
    Read result{reader.values(), {}};
    while (const auto path = reader.nextPath())
        result.paths << *path;
    result.damaged = reader.isDamaged();
    return result;
}

// A device whose reads fail once `good` bytes of `content` are read, as a disk's can.
class FailingDevice : public QIODevice {
public:
    FailingDevice(QByteArray content, qint64 good)
        : m_content(std::move(content))
        , m_good(good)
    {
    }

protected:
    // Hands out bytes up to m_good and then returns -1, which QIODevice takes for an error. A read
    // that crosses the border is cut short first: with 10 good bytes, a read of 8 at position 6
    // gives 4, and the next one fails.
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 at = pos();
        if (at >= m_good)
            return -1;
        const qint64 size = std::min(maxSize, m_good - at);
        std::memcpy(data, m_content.constData() + at, size_t(size));
        return size;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_content;
    qint64 m_good;
};

// Uses lstat, so a link would be judged by itself and not by its target. The mask keeps the
// permission bits and drops the file type; a path that cannot be looked up gives 0.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Lists the values in the order of the file's first line, so that a row of expected numbers reads
// like the line it belongs to.
QList<qint64> numbers(const SettingsValues &v)
{
    return {v.count, v.position, v.state.r, v.state.g, v.state.b, v.state.xx, v.state.yy};
}

// Lowers the limit on the size of files this process writes, for the lifetime of the object.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Past the limit the system would end the process with SIGXFSZ instead of failing the write.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit lowered = m_previous;
        // Only the soft limit goes down. The hard one stays, so the destructor can raise the soft
        // limit again without privileges.
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        // The limit goes back before the signal handler: the other way round, a write in between
        // could still end the process.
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
    void format_data();
    void format();
    void roundTrip_data();
    void roundTrip();
    void entriesWithLineBreaksAreLeftOut();
    void damagedFiles_data();
    void damagedFiles();
    void failedReadCountsAsDamaged();
    void lineEndsAcrossReads_data();
    void lineEndsAcrossReads();
    void writeReplacesTheWholeFile();
    void failedWriteLeavesThePreviousFile();
    void failedFlushLeavesThePreviousFile();
    void unwritableFolder();
    void linkIsReplacedNotWrittenThrough_data();
    void linkIsReplacedNotWrittenThrough();
    void permissions_data();
    void permissions();
    void damagedFileIsKeptAside();
};

void TestSettingsFile::firstLineOfTheExample()
{
    // Two entries and the second one current give count 2 and position 1, counted from 0. After
    // them come r, g and b, then xx and yy, although the initializer names them in another order.
    const QByteArray file = formatSettings({QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg")},
                                           {.xx = 1024, .yy = 768, .b = 128, .curfile = QStringLiteral("/p/b.jpg")});
    QCOMPARE(file, QByteArray(" 2  1  0  0  128  1024  768 \r\n/p/a.jpg\r\n/p/b.jpg\r\n"));
}

// Each row gives the entries, the current picture, the red value and the exact first line that
// must come out, blanks included.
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
    // The match is exact: "/p/A.jpg" is not "/p/a.jpg", so the position is again the count.
    QTest::newRow("current differs in case only")
        << QStringList{a, b} << QStringLiteral("/p/A.jpg") << 0 << QByteArray(" 2  2  0  0  0  800  600 \r\n");
    QTest::newRow("first entry current") << QStringList{a, b} << a << 0 << QByteArray(" 2  0  0  0  0  800  600 \r\n");
    // The entry stands at 0 and at 2, and the position written is 2.
    QTest::newRow("last match wins") << QStringList{a, b, a} << a << 0 << QByteArray(" 3  2  0  0  0  800  600 \r\n");
    // The minus sign takes the place of the blank before a number, so the line keeps its width.
    QTest::newRow("negative red") << QStringList{a} << a << -5 << QByteArray(" 1  0 -5  0  0  800  600 \r\n");
}

void TestSettingsFile::format()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, current);
    QFETCH(int, red);
    QFETCH(QByteArray, firstLine);
    const QByteArray file = formatSettings(entries, {.xx = 800, .yy = 600, .r = qint16(red), .curfile = current});
    // The first line is compared with its line end, hence the + 1 after the place of the line
    // feed.
    QCOMPARE(file.left(file.indexOf('\n') + 1), firstLine);
    // One CR LF for the line of numbers and one for each entry, the last included; an empty
    // history still has its one line.
    QCOMPARE(file.count("\r\n"), entries.size() + 1);
    QVERIFY(file.endsWith("\r\n"));
}

// The current picture is given as an index into the entries, which is also the position expected
// back.
void TestSettingsFile::roundTrip_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("current");
    QTest::newRow("plain") << QStringList{QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg")} << 1;
    // Commas may separate the numbers of the first line, but in a path line they are part of the
    // path.
    QTest::newRow("commas") << QStringList{QStringLiteral("/p/1,024,768.jpg"), QStringLiteral("/p/,.jpg")} << 0;
    // The entry that is a single blank would vanish if the reader trimmed its lines, and the
    // position 2 would then point past the list.
    QTest::newRow("leading and trailing blanks")
        << QStringList{QStringLiteral("  /p/a.jpg"), QStringLiteral("/p/b.jpg  "), QStringLiteral(" ")} << 2;
    QTest::newRow("Japanese") << QStringList{QStringLiteral("/写真/夏休み ﾌｧｲﾙ.jpg"), QStringLiteral("/壁紙.bmp")} << 1;
    QTest::newRow("hash, quotes and tabs")
        << QStringList{QStringLiteral("/p/#1.jpg"), QStringLiteral("/p/\"q\".jpg"), QStringLiteral("/p/\ta.jpg")} << 0;
    // A path that looks like numbers comes back as text, because only the first line is taken
    // apart into fields.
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
    // The values differ from each other, so two fields that changed places between writing and
    // reading would show.
    const QByteArray file =
        formatSettings(entries, {.xx = 1280, .yy = 960, .r = 12, .g = 34, .b = 255, .curfile = entries.at(current)});
    const Read read = readAll(file);
    QCOMPARE(read.paths, entries);
    QCOMPARE(numbers(read.values), QList<qint64>({entries.size(), current, 12, 34, 255, 1280, 960}));
}

void TestSettingsFile::entriesWithLineBreaksAreLeftOut()
{
    // A line feed or a carriage return inside an entry would end its line early and turn one path
    // into two, so formatSettings leaves both kinds out.
    const QStringList entries{QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b\n.jpg"), QStringLiteral("/p/c\r.jpg"),
                              QStringLiteral("/p/d.jpg")};
    // The current picture lies after the left-out entries; its position counts only those written.
    const QByteArray file = formatSettings(entries, {.xx = 640, .yy = 480, .curfile = QStringLiteral("/p/d.jpg")});
    const Read read = readAll(file);
    // Of four entries two are written. "/p/d.jpg" was number 3 in the list and is number 1 in the
    // file.
    QCOMPARE(read.paths, QStringList({QStringLiteral("/p/a.jpg"), QStringLiteral("/p/d.jpg")}));
    QCOMPARE(read.values.count, 2);
    QCOMPARE(read.values.position, 1);
    // A left-out entry that is current is not in the file: the position is the count.
    const Read second =
        readAll(formatSettings(entries, {.xx = 640, .yy = 480, .curfile = QStringLiteral("/p/b\n.jpg")}));
    QCOMPARE(second.values.position, 2);
}

// The expected values stand in the order that numbers() gives them. A field that is missing or
// unusable reads as 0 and marks the file as damaged, while the fields around it keep their values.
void TestSettingsFile::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<qint64>>("values");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<bool>("damaged");
    using V = QList<qint64>;
    // One byte over the limit, while the next one, slash included, is exactly at it: the two sides
    // of the border.
    const QByteArray tooLong(MaxSettingsLineBytes + 1, 'x');
    const QByteArray longest = '/' + QByteArray(MaxSettingsLineBytes - 1, 'x');
    // A file without a byte is no damage, whereas the lone line end of the next row is a first
    // line that lacks its numbers.
    QTest::newRow("empty file") << QByteArray() << V{0, 0, 0, 0, 0, 0, 0} << QStringList() << false;
    QTest::newRow("an empty line") << QByteArray("\r\n") << V{0, 0, 0, 0, 0, 0, 0} << QStringList() << true;
    QTest::newRow("ends inside line 1") << QByteArray(" 2  1  9") << V{2, 1, 9, 0, 0, 0, 0} << QStringList() << true;
    // A short first line does not stop the reading: the count of 2 is known, so both paths are
    // still delivered although the file counts as damaged.
    QTest::newRow("short line 1, paths follow")
        << QByteArray(" 2  1  9 \r\n/a\r\n/b\r\n") << V{2, 1, 9, 0, 0, 0, 0} << QStringList{"/a", "/b"} << true;
    // The count is an upper bound, so an early end of the file is no damage. The last path has no
    // line end and still counts.
    QTest::newRow("fewer lines than announced") << QByteArray(" 5  0  0  0  0  640  480 \r\n/a\r\n/b")
                                                << V{5, 0, 0, 0, 0, 640, 480} << QStringList{"/a", "/b"} << false;
    // Reading stops once the announced number of paths is reached; "/b" is left alone and the file
    // stays undamaged.
    QTest::newRow("more lines than announced") << QByteArray(" 1  0  0  0  0  640  480 \r\n/a\r\n/b\r\n")
                                               << V{1, 0, 0, 0, 0, 640, 480} << QStringList{"/a"} << false;
    // Holds the reader to the paths that are there, whatever number the first line announces.
    QTest::newRow("huge count") << QByteArray(" 2147483647  0  0  0  0  640  480 \r\n/a\r\n")
                                << V{2147483647, 0, 0, 0, 0, 640, 480} << QStringList{"/a"} << false;
    // The program never writes one: the paths below it are unaccounted for.
    QTest::newRow("negative count") << QByteArray("-3  0  0  0  0  640  480 \r\n/a\r\n") << V{-3, 0, 0, 0, 0, 640, 480}
                                    << QStringList() << true;
    // A field counts whole or not at all: "1.5" and "12abc" give 0 and not 1 and 12. The bad
    // fields still take their places, so 640 and 480 end up in xx and yy.
    QTest::newRow("fields that are no whole numbers") << QByteArray(" 1  1.5  12abc  x  +  640  480 \r\n/a\r\n")
                                                      << V{1, 0, 0, 0, 0, 640, 480} << QStringList{"/a"} << true;
    // 70000 does not fit 16 bits and becomes 0 instead of wrapping round, while -32768 and 32767,
    // the ends of the range, are kept.
    QTest::newRow("colour beyond 16 bits") << QByteArray(" 0  0  70000 -32768  32767  640  480 \r\n")
                                           << V{0, 0, 0, -32768, 32767, 640, 480} << QStringList() << true;
    // 2147483648 is one more than a signed 32-bit number holds, so the border itself is tested and
    // not only a number far beyond it.
    QTest::newRow("numbers beyond 32 bits") << QByteArray(" 0  0  0  0  0  2147483648  99999999999999999999999 \r\n")
                                            << V{0, 0, 0, 0, 0, 0, 0} << QStringList() << true;
    QTest::newRow("commas between numbers")
        << QByteArray("1,0,1,2,3,640,480\r\n/a\r\n") << V{1, 0, 1, 2, 3, 640, 480} << QStringList{"/a"} << false;
    // Blanks around a comma belong to that one separator, but two commas in a row enclose an empty
    // field. The line thus has seven fields, the second of them empty: it reads as 0 and makes the
    // file damaged.
    QTest::newRow("empty fields between commas")
        << QByteArray("1,,1 , 2,3,640,480\r\n/a\r\n") << V{1, 0, 1, 2, 3, 640, 480} << QStringList{"/a"} << true;
    QTest::newRow("line feeds alone") << QByteArray(" 2  1  0  0  0  640  480\n/a\n/b\n") << V{2, 1, 0, 0, 0, 640, 480}
                                      << QStringList{"/a", "/b"} << false;
    QTest::newRow("carriage returns alone") << QByteArray(" 2  1  0  0  0  640  480 \r/a\r/b\r")
                                            << V{2, 1, 0, 0, 0, 640, 480} << QStringList{"/a", "/b"} << false;
    QTest::newRow("every kind of line end")
        << QByteArray(" 4  3  0  0  0  640  480 \r/a\n/b\r\n/c\r/d") << V{4, 3, 0, 0, 0, 640, 480}
        << QStringList{"/a", "/b", "/c", "/d"} << false;
    // A CR LF is one line end; a CR before it ends a line of its own.
    QTest::newRow("CR before CR LF") << QByteArray(" 3  0  0  0  0  640  480 \r\n/a\r\r\n/b\r\n")
                                     << V{3, 0, 0, 0, 0, 640, 480} << QStringList{"/a", "", "/b"} << false;
    // The three bytes of the UTF-8 mark are skipped at the start of the file; left in place they
    // would spoil the count.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF 1  0  0  0  0  640  480 \r\n/a\r\n")
                                     << V{1, 0, 0, 0, 0, 640, 480} << QStringList{"/a"} << false;
    // The length is given because the bytes contain NUL, at which QByteArray would otherwise end
    // the literal. The junk before the blank is one bad field, so the 7 is the second.
    QTest::newRow("binary junk") << QByteArray("\x01\x02\xFF\x00 7\r\n\x00\x01\r\n", 13) << V{0, 7, 0, 0, 0, 0, 0}
                                 << QStringList() << true;
    // No field of the first line is a number, so the count is 0 and the lines below are not taken
    // for paths.
    QTest::newRow("text that is no settings file")
        << QByteArray("Shopping list\r\n- bread\r\n- milk\r\n") << V{0, 0, 0, 0, 0, 0, 0} << QStringList() << true;
    // A path line of exactly MaxSettingsLineBytes is still read, and the file is undamaged.
    QTest::newRow("the longest path line")
        << " 2  1  0  0  0  640  480 \r\n/a\r\n" + longest + "\r\n"
        << V{2, 1, 0, 0, 0, 640, 480} << QStringList{"/a", QString::fromLatin1(longest)} << false;
    // Nothing after a line too long to be a path is read: the file is taken for damaged there.
    QTest::newRow("a path line too long") << " 3  0  0  0  0  640  480 \r\n/a\r\n" + tooLong + "\r\n/c\r\n"
                                          << V{3, 0, 0, 0, 0, 640, 480} << QStringList{"/a"} << true;
    // The line begins with seven good numbers, but a first line over the limit is dropped whole,
    // so none of them is used.
    QTest::newRow("first line too long") << " 1  0  0  0  0  640  480 " + tooLong + "\r\n/a\r\n"
                                         << V{0, 0, 0, 0, 0, 0, 0} << QStringList() << true;
    QTest::newRow("one endless line of NUL bytes")
        << QByteArray(3 * MaxSettingsLineBytes, '\0') << V{0, 0, 0, 0, 0, 0, 0} << QStringList() << true;
}

void TestSettingsFile::damagedFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<qint64>, values);
    QFETCH(QStringList, paths);
    QFETCH(bool, damaged);
    const Read read = readAll(content);
    QCOMPARE(numbers(read.values), values);
    QCOMPARE(read.paths, paths);
    QCOMPARE(read.damaged, damaged);
}

// A read that fails partway is no end of the file: the paths before it are read, and the file counts
// as damaged, so that it is kept rather than replaced by the shorter list.
void TestSettingsFile::failedReadCountsAsDamaged()
{
    // Three paths are announced and one is readable. Fewer paths than announced are no damage by
    // themselves, so the flag checked below can only come from the failed read.
    QByteArray content = " 3  0  0  0  0  640  480 \r\n/p/a.jpg\r\n";
    // The failure falls right behind a line end, so no half line is left over that could give it
    // away.
    const qint64 good = content.size();
    content += "/p/b.jpg\r\n/p/c.jpg\r\n";
    FailingDevice device(content, good);
    // Unbuffered, so that QIODevice puts no read-ahead of its own between the reader and readData.
    QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    SettingsReader reader(device);
    QStringList paths;
    while (const auto path = reader.nextPath())
        paths << *path;
    QCOMPARE(paths, QStringList{QStringLiteral("/p/a.jpg")});
    QVERIFY(reader.isDamaged());
}

void TestSettingsFile::lineEndsAcrossReads_data()
{
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::newRow("CR LF") << QByteArray("\r\n");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CR") << QByteArray("\r");
}

void TestSettingsFile::lineEndsAcrossReads()
{
    QFETCH(QByteArray, lineEnd);
    // Every line end begins at the last byte of a block of 4096: wherever the reader's reads of the
    // file end, at some multiple of 4096 bytes, a CR LF is cut in two or a line end is the last
    // byte read.
    const int count = 64;
    QByteArray first = ' ' + QByteArray::number(count) + "  0  0  0  0  640  480 ";
    // Blanks fill the line up to 4095 bytes, so its line end begins at offset 4095. Blanks after
    // the last number make no further field.
    first += QByteArray(4095 - first.size(), ' ');
    QByteArray content = first + lineEnd;
    QStringList expected;
    for (int i = 0; i < count; ++i) {
        QByteArray path = "/pictures/" + QByteArray::number(i) + '/';
        // With CR LF a path has 4094 bytes: the LF before it is at offset 4096, the path fills
        // 4097 to 8190 and its CR is at 8191. A line end of one byte leaves 4095 for the path. The
        // filling letter changes from path to path, so a mixed-up block shows.
        path += QByteArray(4096 - lineEnd.size() - path.size(), char('a' + i % 26));
        expected << QString::fromLatin1(path);
        content += path + lineEnd;
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Pellavo.ini"));
    writeFile(path, content);
    // Through a buffer, and through the file as start-up opens it.
    QCOMPARE(readAll(content).paths, expected);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    SettingsReader reader(file);
    QCOMPARE(reader.values().count, count);
    QStringList paths;
    while (const auto next = reader.nextPath())
        paths << *next;
    QCOMPARE(paths, expected);
    QVERIFY(!reader.isDamaged());
}

void TestSettingsFile::writeReplacesTheWholeFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Pellavo.ini"));
    // The first content is much longer than the second, so a write that did not replace all of it
    // would leave a tail of x behind.
    QVERIFY(writeSettingsFile(path, QByteArray(5000, 'x')));
    const QByteArray shorter =
        formatSettings({QStringLiteral("/a")}, {.xx = 640, .yy = 480, .curfile = QStringLiteral("/a")});
    QVERIFY(writeSettingsFile(path, shorter));
    QCOMPARE(contentOf(path), shorter);
    // No temporary file is left beside it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Pellavo.ini")});
}

void TestSettingsFile::failedWriteLeavesThePreviousFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Pellavo.ini"));
    const QByteArray previous =
        formatSettings({QStringLiteral("/a")}, {.xx = 640, .yy = 480, .curfile = QStringLiteral("/a")});
    QVERIFY(writeSettingsFile(path, previous));
    // Each line has at least 25 bytes with its line end, so 200 of them come to 5000 or more, well
    // over the limit of 1000 set below.
    QStringList many;
    for (int i = 0; i < 200; ++i)
        many << QStringLiteral("/pictures/holiday/%1.jpg").arg(i);
    const QByteArray bigger = formatSettings(many, {.xx = 640, .yy = 480, .curfile = many.constLast()});
    bool written = true;
    {
        // The limit holds for the whole process, the test's own output included, so it lasts for
        // this one call and is gone before the checks.
        FileSizeLimit limit(1000);
        written = writeSettingsFile(path, bigger);
    }
    QVERIFY(!written);
    QCOMPARE(contentOf(path), previous);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Pellavo.ini")});
}

void TestSettingsFile::failedFlushLeavesThePreviousFile()
{
    // The child runs with every flush to disk failing: its writes succeed, so only the flush shows
    // that the new file may not survive a crash.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Pellavo.ini"));
    const QByteArray previous =
        formatSettings({QStringLiteral("/a")}, {.xx = 640, .yy = 480, .curfile = QStringLiteral("/a")});
    writeFile(path, previous);
    // The dynamic loader reads this when a program starts, so it acts on the child, which inherits
    // the environment, and not on the running test.
    qputenv("LD_PRELOAD", FAILING_FSYNC);
    // A sanitized build would refuse a library preloaded before its own runtime.
    const QByteArray sanitizer = qgetenv("ASAN_OPTIONS");
    // Options in this variable are separated by colons; those already set are kept in front.
    qputenv("ASAN_OPTIONS", sanitizer + (sanitizer.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
    ChildLimits limits;
    // A child that hangs is killed after a minute instead of blocking the test run.
    limits.wallSeconds = 60;
    const ChildResult result = runSelf({QStringLiteral("--write"), path}, limits);
    // runSelf has waited for the child, so the environment can go back now. It has to happen
    // before the checks, because a failing one leaves the function at once and later tests would
    // keep the preload.
    qunsetenv("LD_PRELOAD");
    qputenv("ASAN_OPTIONS", sanitizer);
    // The child exits with 0 whether or not its write went through, so this only shows that it ran
    // to its end; the outcome is in its output.
    QVERIFY2(result.succeeded(), result.describe().constData());
    // The output holds standard error too, so other messages may come first and only the last line
    // is compared. Its end is the system's text for the EIO that the preloaded functions set.
    QCOMPARE(result.output.trimmed().split('\n').constLast(),
             QByteArray("refused: could not flush it to disk: Input/output error"));
    QCOMPARE(contentOf(path), previous);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Pellavo.ini")});
}

void TestSettingsFile::unwritableFolder()
{
    QTemporaryDir folder;
    // The writer does not create the folder that is missing in the path; it reports failure.
    QVERIFY(!writeSettingsFile(folder.filePath(QStringLiteral("no such folder/Pellavo.ini")), "x"));
}

void TestSettingsFile::linkIsReplacedNotWrittenThrough_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("link to a file of the user") << QStringLiteral("notes.txt");
    // Nothing is at the target, so a write through the link would create it, and the listing of
    // the home folder below would show that.
    QTest::newRow("dangling link") << QStringLiteral("nothing here");
    QTest::newRow("link to a folder") << QStringLiteral("folder");
}

void TestSettingsFile::linkIsReplacedNotWrittenThrough()
{
    QFETCH(QString, target);
    QTemporaryDir program;
    // The target lives in a folder of its own, apart from the link, so whatever a write through
    // the link did there can be seen.
    QTemporaryDir home;
    const QString targetPath = home.filePath(target);
    if (target == QLatin1String("notes.txt"))
        writeFile(targetPath, "my notes\n");
    if (target == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(targetPath));
    const QString path = program.filePath(QStringLiteral("Pellavo.ini"));
    QVERIFY(QFile::link(targetPath, path));

    const QByteArray content =
        formatSettings({QStringLiteral("/a")}, {.xx = 640, .yy = 480, .curfile = QStringLiteral("/a")});
    QVERIFY(writeSettingsFile(path, content));

    // The link's place now holds the file; what it pointed to is as it was.
    QVERIFY(!QFileInfo(path).isSymLink());
    QCOMPARE(contentOf(path), content);
    // The home folder must hold just what was put there: nothing for the dangling link, otherwise
    // the one target.
    QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             target == QLatin1String("nothing here") ? QStringList() : QStringList{target});
    if (target == QLatin1String("notes.txt"))
        QCOMPARE(contentOf(targetPath), QByteArray("my notes\n"));
    if (target == QLatin1String("folder"))
        QVERIFY(QDir(targetPath).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

void TestSettingsFile::permissions_data()
{
    QTest::addColumn<int>("earlier");
    QTest::addColumn<int>("expected");
    // 0 stands for no earlier file. Under the umask of 022 set below, the usual 0666 for a new
    // file becomes 0644.
    QTest::newRow("new file") << 0 << 0644;
    QTest::newRow("private file stays private") << 0600 << 0600;
    // The umask of 022 would clear the group's write bit, so 0664 comes out only if the earlier
    // file's mode is carried over.
    QTest::newRow("file others may write") << 0664 << 0664;
}

void TestSettingsFile::permissions()
{
    QFETCH(int, earlier);
    QFETCH(int, expected);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Pellavo.ini"));
    // A fixed umask keeps the expected modes independent of the environment the tests run in.
    const mode_t mask = ::umask(022);
    // A failing check returns early, so the guard and not a last line puts the umask back for the
    // tests that follow.
    auto restore = qScopeGuard([mask] { ::umask(mask); });
    if (earlier != 0) {
        writeFile(path, "earlier");
        // chmod is not subject to the umask, so the earlier file has exactly the mode of the row.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(earlier)) == 0);
    }
    QVERIFY(writeSettingsFile(path, "new"));
    QCOMPARE(int(modeOf(path)), expected);
}

void TestSettingsFile::damagedFileIsKeptAside()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Pellavo.ini"));
    const QString aside = folder.filePath(QStringLiteral("Pellavo.ini.damaged"));
    QCOMPARE(damagedSettingsPath(path), aside);
    // An older copy is in the way on purpose: the newer damaged file takes its place.
    writeFile(aside, "an earlier damaged file");
    writeFile(path, "notes\r\n");
    QVERIFY(keepDamagedSettingsFile(path));
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(contentOf(aside), QByteArray("notes\r\n"));
    // Nothing to keep is no failure.
    QVERIFY(keepDamagedSettingsFile(path));
    // The second call finds no settings file, and the copy from the first one must survive it.
    QCOMPARE(contentOf(aside), QByteArray("notes\r\n"));
    // A folder in the copy's place is not replaced, and the file stays where it was.
    QVERIFY(QFile::remove(aside));
    // mkpath makes the copy's name a folder with another one inside, so moving the file there
    // cannot succeed.
    QVERIFY(QDir().mkpath(aside + QStringLiteral("/kept")));
    writeFile(path, "notes\r\n");
    QString why;
    QVERIFY(!keepDamagedSettingsFile(path, &why));
    QVERIFY(!why.isEmpty());
    QCOMPARE(contentOf(path), QByteArray("notes\r\n"));
}

// Written out instead of a QTEST macro because the program has a second role: with "--write" and a
// path it does one write and ends before Qt Test sees the arguments.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The child of failedFlushLeavesThePreviousFile: one write, and what came of it.
    if (argc == 3 && qstrcmp(argv[1], "--write") == 0) {
        QString why;
        const bool written =
            writeSettingsFile(QFile::decodeName(argv[2]), formatSettings({QStringLiteral("/b")}, {}), &why);
        // This line is what the parent compares, so its wording and its place as the last line of
        // output matter.
        std::printf("%s\n", written ? "written" : qPrintable(QStringLiteral("refused: ") + why));
        // A refused write is an expected outcome and no failure of the child, hence 0 in both
        // cases.
        return 0;
    }
    TestSettingsFile test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_settings_file.moc"
