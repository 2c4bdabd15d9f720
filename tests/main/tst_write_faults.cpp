#include "child_process.h"
#include "test_platform.h"
#include "unwritable_folder.h"

#include "main/form1.h"
#include "state/settings_file.h"
#include "picture/bmp_check.h"
#include "picture/picture_holder.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#include <cstdio>

// Forced failures while the program writes its three files: the settings file at exit, the
// wallpaper bitmap, and a saved copy. Whatever happens, the file written before stays whole and
// readable, and the program goes on as its handlers say.
namespace {

enum class Target { Settings, Bitmap, Copy };

const char *targetName(Target target)
{
    switch (target) {
    case Target::Settings:
        return "settings";
    case Target::Bitmap:
        return "bitmap";
    case Target::Copy:
        return "copy";
    }
    return "";
}

Target targetFrom(const QByteArray &name)
{
    if (name == "bitmap")
        return Target::Bitmap;
    if (name == "copy")
        return Target::Copy;
    return Target::Settings;
}

QString fileOf(Target target, const QString &folder)
{
    switch (target) {
    case Target::Settings:
        return folder + QStringLiteral("/Pellavo.ini");
    case Target::Bitmap:
        return folder + QStringLiteral("/PV_saved.bmp");
    case Target::Copy:
        return folder + QStringLiteral("/copy.bmp");
    }
    return {};
}

// A whole file of its kind: a settings file that reads to its announced count, or a bitmap with all
// its pixels that loads.
bool isWhole(Target target, const QByteArray &content)
{
    if (target == Target::Settings) {
        QBuffer buffer;
        buffer.setData(content);
        buffer.open(QIODevice::ReadOnly);
        SettingsReader reader(buffer);
        qint32 paths = 0;
        while (reader.nextPath())
            ++paths;
        return content.endsWith("\r\n") && paths == reader.values().count;
    }
    QBuffer buffer;
    buffer.setData(content);
    buffer.open(QIODevice::ReadOnly);
    PictureHolder holder;
    try {
        holder.load(buffer);
    } catch (const std::exception &) {
        return false;
    }
    return bmpDataComplete(content.left(64), content.size());
}

// The program in a folder of its own: started up with a picture and a long history, ready to write.
struct Program {
    explicit Program(const QString &folder, QSize display)
    {
        test.module1.display = display;
        Platform platform = test.platform();
        platform.programFolder = folder;
        picture = writePicture(test.path(QStringLiteral("sea.bmp")), solidPicture(64, 48, QColor(0, 90, 160)));
        form = std::make_unique<Form1>(platform);
        form->Form_Load();
        form->AddComboList(picture);
        form->GetFile(picture);
        // Enough entries that the settings file is far larger than any earlier one.
        for (int i = 0; i < 3000; ++i)
            form->history().append(QStringLiteral("/pictures/holiday/day %1/photo with a long name.jpg").arg(i));
        test.dialogs.fileAnswers.clear();
    }

    // Writes the target once, as the program does.
    void write(Target target, const QString &folder)
    {
        switch (target) {
        case Target::Settings:
            form->Form_unload();
            break;
        case Target::Bitmap:
            form->SetBtn_Click();
            break;
        case Target::Copy:
            test.dialogs.fileAnswers << fileOf(Target::Copy, folder);
            test.messages.answer = true;
            form->IDM_SAVE_Click();
            break;
        }
    }

    TestPlatform test;
    QString picture;
    std::unique_ptr<Form1> form;
};

// The earlier file of the target: small, whole, and different from anything the program writes now.
QByteArray earlierFile(Target target)
{
    if (target == Target::Settings)
        return formatSettings(
            {QStringLiteral("/earlier/one.jpg")},
            {.xx = 640, .yy = 480, .r = 1, .g = 2, .b = 3, .curfile = QStringLiteral("/earlier/one.jpg")});
    QByteArray bitmap;
    QBuffer buffer(&bitmap);
    buffer.open(QIODevice::WriteOnly);
    solidPicture(8, 6, QColor(200, 10, 10)).save(&buffer, "BMP");
    return bitmap;
}

// Mounts a small file system of its own on the folder, seen by this process alone, and fills it
// but for a reserve that the earlier file takes later. Runs before Qt starts any thread, as a new mount namespace
// needs.
bool mountNearlyFullFileSystem(Target target, const char *folder)
{
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    if (mount("pellavo-test", folder, "tmpfs", 0, "size=512k") != 0)
        return false;
    // Room for the earlier file, which is written once Qt is up to make it.
    Q_UNUSED(target);
    writeFile(QFile::decodeName(folder) + QStringLiteral("/reserve"), QByteArray(8192, 'r'));
    // Fill it up, then give back a little: room for small files, not for what is written now.
    const QByteArray filler = QByteArray(folder) + "/filler";
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'f');
    while (::write(fd, block.constData(), size_t(block.size())) > 0) {
    }
    const off_t full = lseek(fd, 0, SEEK_END);
    const bool shrunk = ftruncate(fd, full > 32768 ? full - 32768 : 0) == 0;
    ::close(fd);
    return shrunk;
}

// The cause a failed save of a copy names: the last line of its message; and whether the current
// picture is still the one loaded.
void printSaveFailure(const Program &program, Target target)
{
    if (target != Target::Copy || program.test.messages.shown.isEmpty())
        return;
    std::printf("cause %s current %s\n",
                qPrintable(program.test.messages.shown.constLast().section(QLatin1Char('\n'), -1)),
                program.form->currentFile() == program.picture ? "kept" : "changed");
}

// The child's side of the faults that need a process of their own.
int child(const QByteArray &fault, Target target, const QString &folder)
{
    Program program(folder, QSize(1600, 1200));
    if (fault == "full-tmpfs") {
        QFile::remove(folder + QStringLiteral("/reserve"));
        writeFile(fileOf(target, folder), earlierFile(target));
        const bool intact = contentOf(fileOf(target, folder)) == earlierFile(target);
        program.write(target, folder);
        const bool stillIntact = contentOf(fileOf(target, folder)) == earlierFile(target);
        printSaveFailure(program, target);
        std::printf("%s messages %d desktop %d\n",
                    intact && stillIntact ? "intact"
                    : intact              ? "damaged"
                                          : "not there",
                    int(program.test.messages.shown.size()), int(program.test.desktop.requests.size()));
        return 0;
    }
    if (fault == "write-once") {
        program.write(target, folder);
        printSaveFailure(program, target);
        std::printf("messages %d desktop %d\n", int(program.test.messages.shown.size()),
                    int(program.test.desktop.requests.size()));
        return 0;
    }
    // Writes again and again until killed.
    std::printf("writing\n");
    std::fflush(stdout);
    for (;;)
        program.write(target, folder);
}

} // namespace

class TestWriteFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fullFileSystem_data() { targets(); }
    void fullFileSystem();
    void fileSizeLimit_data() { targets(); }
    void fileSizeLimit();
    void readOnlyFolder_data() { targets(); }
    void readOnlyFolder();
    void vanishedFolder_data() { targets(); }
    void vanishedFolder();
    void killedWhileWriting_data() { targets(); }
    void killedWhileWriting();

private:
    static void targets()
    {
        QTest::addColumn<int>("target");
        QTest::newRow("settings file") << int(Target::Settings);
        QTest::newRow("wallpaper bitmap") << int(Target::Bitmap);
        QTest::newRow("saved copy") << int(Target::Copy);
    }
};

void TestWriteFaults::fullFileSystem()
{
    QFETCH(int, target);
    const Target t = Target(target);
    // The child mounts a nearly full file system of 512 KiB on this folder, in a mount namespace of
    // its own, and checks the earlier file there itself.
    QTemporaryDir folder;
    ChildLimits limits;
    limits.wallSeconds = 120;
    const ChildResult result = runSelf(
        {QStringLiteral("--fault"), QStringLiteral("full-tmpfs"), QString::fromLatin1(targetName(t)), folder.path()},
        limits);
    QVERIFY2(result.succeeded(), result.describe().constData());
    const QByteArray report = result.output.trimmed().split('\n').constLast();
    if (report == "no tmpfs")
        QSKIP("this system lets no test mount a file system of its own; the file-size limit stands in");
    // Saving a copy asks whether to overwrite the earlier file, then says why it could not.
    QCOMPARE(report, t == Target::Settings ? QByteArray("intact messages 0 desktop 0")
                     : t == Target::Bitmap ? QByteArray("intact messages 1 desktop 0")
                                           : QByteArray("intact messages 2 desktop 0"));
    if (t == Target::Copy)
        QCOMPARE(QString::fromUtf8(result.output.trimmed().split('\n').value(result.output.trimmed().count('\n') - 1)),
                 QStringLiteral("cause ディスクの空き容量が足りません current kept"));
}

void TestWriteFaults::fileSizeLimit()
{
    QFETCH(int, target);
    const Target t = Target(target);
    QTemporaryDir folder;
    const QByteArray earlier = earlierFile(t);
    writeFile(fileOf(t, folder.path()), earlier);

    // The child may write no file larger than this: room for the earlier file, not for the new one.
    ChildLimits limits;
    limits.fileSizeBytes = 64 * 1024;
    limits.wallSeconds = 120;
    const ChildResult result = runSelf(
        {QStringLiteral("--fault"), QStringLiteral("write-once"), QString::fromLatin1(targetName(t)), folder.path()},
        limits);
    QVERIFY2(result.succeeded(), result.describe().constData());
    QCOMPARE(contentOf(fileOf(t, folder.path())), earlier);
    const QByteArray report = result.output.trimmed().split('\n').constLast();
    // The set-wallpaper button reports the failure; the desktop is not asked to show a bitmap that
    // could not be written. Exit goes on silently, and saving a copy asks whether to overwrite the
    // earlier file, then says why it could not.
    QCOMPARE(report, t == Target::Settings ? QByteArray("messages 0 desktop 0")
                     : t == Target::Bitmap ? QByteArray("messages 1 desktop 0")
                                           : QByteArray("messages 2 desktop 0"));
    if (t == Target::Copy)
        QCOMPARE(QString::fromUtf8(result.output.trimmed().split('\n').value(result.output.trimmed().count('\n') - 1)),
                 QStringLiteral("cause ファイルが大きすぎます current kept"));
}

void TestWriteFaults::readOnlyFolder()
{
    QFETCH(int, target);
    const Target t = Target(target);
    QTemporaryDir folder;
    const QByteArray earlier = earlierFile(t);
    writeFile(fileOf(t, folder.path()), earlier);
    Program program(folder.path(), QSize(320, 240));
    {
        UnwritableFolder readOnly(folder.path());
        QVERIFY(readOnly.isActive());
        program.write(t, folder.path());
    }
    QCOMPARE(contentOf(fileOf(t, folder.path())), earlier);
    QCOMPARE(program.test.messages.shown.size(), t == Target::Settings ? 0 : t == Target::Bitmap ? 1 : 2);
    if (t == Target::Bitmap)
        QCOMPARE(program.test.messages.shown.constFirst(), QStringLiteral("壁紙の設定に失敗しました。"));
    if (t == Target::Copy) {
        QVERIFY(program.test.messages.shown.constFirst().startsWith(fileOf(t, folder.path()) + QLatin1Char('\n')));
        QCOMPARE(program.test.messages.shown.constLast(),
                 fileOf(t, folder.path())
                     + QStringLiteral("\nこのファイルに保存できませんでした\nこの場所に書き込む権限がありません"));
        QCOMPARE(program.form->currentFile(), program.picture);
    }
    QVERIFY(program.test.desktop.requests.isEmpty());
    // Nothing but the earlier file is in the folder: no half-written file beside it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(fileOf(t, folder.path())).fileName()});
}

void TestWriteFaults::vanishedFolder()
{
    QFETCH(int, target);
    const Target t = Target(target);
    QTemporaryDir parent;
    const QString folder = parent.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkdir(folder));
    Program program(folder, QSize(320, 240));
    QVERIFY(QDir(folder).removeRecursively());

    program.write(t, folder);
    QVERIFY(!QFileInfo::exists(folder));
    QCOMPARE(program.test.messages.shown.size(), t == Target::Settings ? 0 : 1);
    if (t == Target::Copy) {
        QCOMPARE(program.test.messages.shown.constFirst(),
                 fileOf(t, folder)
                     + QStringLiteral("\nこのファイルに保存できませんでした\n保存先のフォルダが見つかりません"));
        QCOMPARE(program.form->currentFile(), program.picture);
    }
    QVERIFY(program.test.desktop.requests.isEmpty());
    // The window carries on: the picture is still current and can be set once the folder is back.
    QVERIFY(QDir().mkdir(folder));
    if (t == Target::Bitmap) {
        program.write(t, folder);
        QCOMPARE(program.test.desktop.requests, QStringList{fileOf(Target::Bitmap, folder)});
        QVERIFY(isWhole(t, contentOf(fileOf(t, folder))));
    }
}

void TestWriteFaults::killedWhileWriting()
{
    QFETCH(int, target);
    const Target t = Target(target);
    QTemporaryDir folder;
    const QString path = fileOf(t, folder.path());
    const QByteArray earlier = earlierFile(t);
    writeFile(path, earlier);

    // The child writes the file over and over; it is killed once a write is under way, which shows
    // as the temporary file the writer fills before it takes the file's place.
    ChildLimits limits;
    limits.wallSeconds = 120;
    const pid_t pid = startSelf(
        {QStringLiteral("--fault"), QStringLiteral("write-forever"), QString::fromLatin1(targetName(t)), folder.path()},
        limits);
    QVERIFY(pid > 0);
    const QString name = QFileInfo(path).fileName();
    bool underWay = false;
    QElapsedTimer waited;
    waited.start();
    while (!underWay && waited.elapsed() < 60000) {
        const QStringList entries = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        for (const QString &entry : entries)
            if (entry != name && entry.startsWith(name))
                underWay = true;
        if (!underWay)
            QThread::usleep(200);
    }
    kill(pid, SIGKILL);
    const ChildResult result = waitChild(pid);
    QVERIFY2(underWay, "the child never began to write");
    QCOMPARE(result.signal, SIGKILL);

    // Either the earlier file or a complete new one; never a file cut short.
    const QByteArray now = contentOf(path);
    QVERIFY2(now == earlier || isWhole(t, now), qPrintable(QStringLiteral("%1 bytes").arg(now.size())));
    QVERIFY(isWhole(t, now));
}

int main(int argc, char *argv[])
{
    if (argc == 5 && qstrcmp(argv[1], "--fault") == 0 && qstrcmp(argv[2], "full-tmpfs") == 0
        && !mountNearlyFullFileSystem(targetFrom(argv[3]), argv[4])) {
        std::printf("no tmpfs\n");
        return 0;
    }
    QApplication app(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], "--fault") == 0)
        return child(argv[2], targetFrom(argv[3]), QFile::decodeName(argv[4]));
    TestWriteFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_write_faults.moc"
