#include "child_process.h"
#include "test_platform.h"

#include "main/form1.h"
#include "state/settings_file.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <cstdio>

// Settings files made to hurt: huge, endless, or full of lines no run of the program writes. Each
// starts a program of its own under limits, which reads the file at start-up and writes it back at
// exit; it must finish, and within bounds of time and memory far beyond what it needs, so that a
// hang or a read of the whole file shows.
namespace {

constexpr qint64 GiB = qint64(1) << 30;
// Enough address space for the program with a few entries, far too little for a file read whole.
constexpr qint64 AddressSpaceBytes = qint64(1536) << 20;
constexpr qint64 PeakMemoryBytes = qint64(256) << 20;
constexpr int WallLimitSeconds = 120;
constexpr qint64 TimeBoundMs = 30000;

// Writes the head of the file, then makes it `size` bytes long; the rest reads as NUL bytes and
// takes no room on the disk.
void writeSparse(const QString &path, const QByteArray &head, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(head) != head.size()
        || (size > head.size() && !file.resize(size)))
        qFatal("cannot make %s", qPrintable(path));
}

// The child: start-up on the folder's settings file, then the write at exit.
int startAndEnd(const QString &folder)
{
    TestPlatform test;
    test.module1.display = QSize(1280, 1024);
    Platform platform = test.platform();
    platform.programFolder = folder;
    Form1 form(platform);
    form.Form_Load();
    const int entries = form.history().count();
    const QSize size(form.state().xx, form.state().yy);
    form.Form_unload();
    std::printf("entries %d size %dx%d kept %s\n", entries, size.width(), size.height(),
                QFileInfo::exists(folder + QStringLiteral("/Pellavo.ini.damaged")) ? "yes" : "no");
    return 0;
}

} // namespace

class TestHostileSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startUp_data();
    void startUp();
};

void TestHostileSettings::startUp_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("outcome");
    const QByteArray picture = "<picture>\r\n";
    QTest::newRow("2 GB of NUL bytes, one endless line")
        << QByteArray() << 2 * GiB << QByteArray("entries 0 size 1280x1024 kept yes");
    QTest::newRow("6 GB of NUL bytes") << QByteArray() << 6 * GiB << QByteArray("entries 0 size 1280x1024 kept yes");
    QTest::newRow("a valid entry, then 2 GB of junk")
        << " 3  0  0  0  0  640  480 \r\n" + picture << 2 * GiB << QByteArray("entries 1 size 640x480 kept yes");
    QTest::newRow("a valid file, then 2 GB the count leaves unread")
        << " 1  0  0  0  0  640  480 \r\n" + picture << 2 * GiB << QByteArray("entries 1 size 640x480 kept no");
    QTest::newRow("a first line of a million digits")
        << QByteArray(1000000, '7') + "\r\n" + picture << qint64(0) << QByteArray("entries 0 size 1280x1024 kept yes");
    QTest::newRow("the largest count, no paths") << QByteArray(" 2147483647  0  0  0  0  640  480 \r\n") << qint64(0)
                                                 << QByteArray("entries 0 size 1280x1024 kept no");
    QTest::newRow("the largest count, a million empty lines")
        << " 2147483647  0  0  0  0  640  480 \r\n" + QByteArray(1000000, '\r') << qint64(0)
        << QByteArray("entries 0 size 1280x1024 kept no");
    QTest::newRow("100,000 copies of one picture") << " 100000  0  0  0  0  640  480 \r\n" + picture.repeated(100000)
                                                   << qint64(0) << QByteArray("entries 1 size 640x480 kept no");
    QByteArray longest = " 20  20  0  0  0  640  480 \r\n";
    for (char last = 'a'; last < 'a' + 20; ++last)
        longest += '/' + QByteArray(MaxSettingsLineBytes - 2, 'x') + last + "\r\n";
    QTest::newRow("20 lines as long as a line may be")
        << longest << qint64(0) << QByteArray("entries 20 size 1280x1024 kept no");
}

void TestHostileSettings::startUp()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, size);
    QFETCH(QByteArray, outcome);
    QTemporaryDir folder;
    const QString picture = writePicture(folder.filePath(QStringLiteral("sea.bmp")), solidPicture(32, 24, Qt::blue));
    head.replace("<picture>", QFile::encodeName(picture));
    writeSparse(folder.filePath(QStringLiteral("Pellavo.ini")), head, size);

    ChildLimits limits;
    limits.wallSeconds = WallLimitSeconds;
    if (!builtWithAddressSanitizer())
        limits.addressSpaceBytes = AddressSpaceBytes;
    QElapsedTimer timer;
    timer.start();
    const ChildResult result = runSelf({QStringLiteral("--start"), folder.path()}, limits);
    const qint64 elapsed = timer.elapsed();

    QVERIFY2(result.succeeded(), result.describe().constData());
    QCOMPARE(result.output.trimmed().split('\n').constLast(), outcome);
    // Sanitizers keep freed memory aside for a while, so their peak is judged more loosely.
    const qint64 peakBound = builtWithAddressSanitizer() ? 3 * PeakMemoryBytes : PeakMemoryBytes;
    QVERIFY2(result.maxResidentBytes < peakBound,
             qPrintable(QStringLiteral("peak memory %1 MiB").arg(result.maxResidentBytes >> 20)));
    QVERIFY2(elapsed < TimeBoundMs, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--start") == 0)
        return startAndEnd(QFile::decodeName(argv[2]));
    TestHostileSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostile_settings.moc"
