#include "base/color_value.h"
#include "main/form1.h"
#include "picture/canvas.h"
#include "platform/common_dialog.h"
#include "picture/picture_holder.h"
#include "test_platform.h"
#include "unwritable_folder.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

const QString SetFailed = QStringLiteral("壁紙の設定に失敗しました。");

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The main window after start-up with a small display and one picture loaded: a wide picture, so the
// canvas has black strips above and below it.
struct Window {
    explicit Window(QColor colour = QColor(200, 30, 30))
    {
        tp.module1.display = QSize(64, 48);
        picture = writePicture(tp.path(QStringLiteral("picture.bmp")), solidPicture(32, 16, colour));
        form = std::make_unique<Form1>(tp.platform());
        form->Form_Load();
        form->GetFile(picture);
    }

    QString wallfile() const { return form->wallpaperFile(); }

    TestPlatform tp;
    QString picture;
    std::unique_ptr<Form1> form;
};

// True when the file is a 24-bit BMP of the canvas's exact size holding the canvas's pixels.
bool holdsCanvas(const QString &path, const Form1 &form)
{
    const QByteArray bytes = readAll(path);
    if (bytes.size() < 54 || !bytes.startsWith("BM") || bytes[28] != 24 || bytes[29] != 0)
        return false;
    const QImage written = QImage::fromData(bytes, "BMP").convertToFormat(QImage::Format_RGB32);
    const QImage canvas = form.Picture2->snapshot().convertToFormat(QImage::Format_RGB32);
    return written.size() == QSize(form.state().xx, form.state().yy) && written == canvas;
}

} // namespace

class TestWallpaperCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void setWritesBitmapThenAsksDesktop_data();
    void setWritesBitmapThenAsksDesktop();
    void setTwiceShowsSecondPicture();
    void setWithUnwritableFolderLeavesDesktopAlone();
    void setReplacesALinkNotItsTarget_data();
    void setReplacesALinkNotItsTarget();
    void remove_data();
    void remove();
    void eachMonitorGetsItsOwnBitmap();
    void removeTakesMonitorBitmapsAway_data();
    void removeTakesMonitorBitmapsAway();

    void saveNewFile();
    void saveCancelledBeforeAnyName();
    void saveCancelledAfterEarlierName();
    void overwriteQuestion_data();
    void overwriteQuestion();
    void saveOverCurrentPicture();
    void saveIntoUnwritableFolder();
    void saveIntoMissingFolder();
    void saveFailureNamesTheCause_data();
    void saveFailureNamesTheCause();
    void saveIsBitmapWhateverTheName();
    void saveFromShortcut();
    void saveWritesThroughALink();
};

void TestWallpaperCommands::setWritesBitmapThenAsksDesktop_data()
{
    QTest::addColumn<bool>("desktopResult");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("desktop accepts") << true << QStringList();
    QTest::newRow("desktop refuses") << false << QStringList{SetFailed};
}

void TestWallpaperCommands::setWritesBitmapThenAsksDesktop()
{
    QFETCH(bool, desktopResult);
    QFETCH(QStringList, messages);
    Window w;
    w.tp.desktop.result = desktopResult;
    // A fill colour as Apply leaves it: the state, the canvas's background, then a new composition.
    w.form->state().r = 10;
    w.form->state().g = 120;
    w.form->state().b = 230;
    w.form->Picture2->setBackColor(colorValue(10, 120, 230));
    w.form->SizeChange();
    const QString title = w.form->windowTitle();
    const QString current = w.form->currentFile();

    w.form->SetBtn->click();

    QCOMPARE(w.tp.desktop.requests, QStringList{w.wallfile()});
    // The desktop learns the colour of the bitmap's strips, to paint around it where it shows it smaller.
    QCOMPARE(w.tp.desktop.fills, QList<QColor>{QColor(10, 120, 230)});
    QCOMPARE(QImage(w.wallfile()).pixelColor(0, 0), QColor(10, 120, 230));
    QCOMPARE(w.tp.messages.shown, messages);
    // The bitmap stays written whatever the desktop answered.
    QVERIFY(holdsCanvas(w.wallfile(), *w.form));
    QCOMPARE(w.form->windowTitle(), title);
    QCOMPARE(w.form->currentFile(), current);
    QCOMPARE(w.form->editText(), current);
}

void TestWallpaperCommands::setTwiceShowsSecondPicture()
{
    Window w(QColor(255, 0, 0));
    w.form->SetBtn->click();
    const QString second = writePicture(w.tp.path(QStringLiteral("second.bmp")), solidPicture(10, 40, Qt::blue));
    w.form->GetFile(second);
    w.form->SetBtn->click();

    QCOMPARE(w.tp.desktop.requests, (QStringList{w.wallfile(), w.wallfile()}));
    QVERIFY(holdsCanvas(w.wallfile(), *w.form));
    const QImage written(w.wallfile());
    QCOMPARE(written.pixelColor(32, 24), QColor(Qt::blue));
    QVERIFY(w.tp.messages.shown.isEmpty());
}

void TestWallpaperCommands::setWithUnwritableFolderLeavesDesktopAlone()
{
    Window w;
    QVERIFY(writeBytes(w.wallfile(), "the bitmap of an earlier run"));
    {
        UnwritableFolder readOnly(w.tp.folder());
        QVERIFY(readOnly.isActive());
        w.form->SetBtn->click();
    }
    QVERIFY(w.tp.desktop.requests.isEmpty());
    QCOMPARE(w.tp.messages.shown, QStringList{SetFailed});
    QCOMPARE(readAll(w.wallfile()), QByteArray("the bitmap of an earlier run"));
}

void TestWallpaperCommands::remove_data()
{
    QTest::addColumn<bool>("pictureLoaded");
    QTest::addColumn<bool>("desktopResult");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("accepted") << true << true << QStringList();
    QTest::newRow("refused") << true << false << QStringList{SetFailed};
    QTest::newRow("no picture, accepted") << false << true << QStringList();
    QTest::newRow("no picture, refused") << false << false << QStringList{SetFailed};
}

void TestWallpaperCommands::remove()
{
    QFETCH(bool, pictureLoaded);
    QFETCH(bool, desktopResult);
    QFETCH(QStringList, messages);
    TestPlatform tp;
    tp.module1.display = QSize(64, 48);
    tp.desktop.result = desktopResult;
    Form1 form(tp.platform());
    form.Form_Load();
    if (pictureLoaded)
        form.GetFile(writePicture(tp.path(QStringLiteral("picture.bmp")), solidPicture(8, 8, Qt::green)));
    const QString title = form.windowTitle();
    const QImage canvas = form.Picture2->snapshot();
    const QStringList filesBefore = QDir(tp.folder()).entryList(QDir::Files);

    // The button works with or without a picture.
    QVERIFY(form.DelBtn->isEnabled());
    form.DelBtn->click();

    QCOMPARE(tp.desktop.requests, QStringList{QString()});
    QCOMPARE(tp.messages.shown, messages);
    QCOMPARE(QDir(tp.folder()).entryList(QDir::Files), filesBefore);
    QCOMPARE(form.windowTitle(), title);
    QCOMPARE(form.Picture2->snapshot(), canvas);
}

void TestWallpaperCommands::eachMonitorGetsItsOwnBitmap()
{
    Window w(QColor(200, 30, 30));
    w.form->Picture2->setBackColor(colorValue(10, 120, 230));
    w.form->SizeChange();
    // Beside the 64 x 48 primary: a square monitor, another of the primary's size, the square again.
    const Monitor side{QStringLiteral("SIDE"), QRect(64, 0, 40, 40), false};
    const Monitor twin{QStringLiteral("TWIN"), QRect(104, 0, 64, 48), false};
    const Monitor third{QStringLiteral("THIRD"), QRect(168, 0, 40, 40), false};
    w.tp.module1.others = {side, twin, third};
    const QString folder = w.tp.folder();
    // A bitmap of a monitor no longer there, a name a desktop was handed for it, a name handed for the
    // primary's bitmap and a file of the user's.
    for (const char *name :
         {"PV_saved-99x77.bmp", "PV_saved-99x77-0123456789ab.bmp", "PV_saved-0123456789ab.bmp", "PV_saved-notes.bmp"})
        QVERIFY(writeBytes(QDir(folder).filePath(QLatin1String(name)), "old"));

    w.form->SetBtn->click();

    const QString own = QDir(folder).filePath(QStringLiteral("PV_saved-40x40.bmp"));
    const QList<MonitorBitmap> expected{{Monitor{QStringLiteral("PRIMARY"), QRect(0, 0, 64, 48), true}, w.wallfile()},
                                        {side, own},
                                        {twin, w.wallfile()},
                                        {third, own}};
    QCOMPARE(w.tp.desktop.monitors, expected);
    QVERIFY(holdsCanvas(w.wallfile(), *w.form));
    // The square monitor's bitmap: the 2:1 picture across its whole width, the fill above and below.
    const QImage square = QImage(own).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(square.size(), QSize(40, 40));
    QCOMPARE(square.pixelColor(20, 20), QColor(200, 30, 30));
    QCOMPARE(square.pixelColor(0, 11), QColor(200, 30, 30));
    QCOMPARE(square.pixelColor(20, 8), QColor(10, 120, 230));
    QCOMPARE(square.pixelColor(20, 31), QColor(10, 120, 230));
    QCOMPARE(QDir(folder).entryList({QStringLiteral("PV_saved*")}, QDir::Files),
             (QStringList{QStringLiteral("PV_saved-0123456789ab.bmp"), QStringLiteral("PV_saved-40x40.bmp"),
                          QStringLiteral("PV_saved-notes.bmp"), QStringLiteral("PV_saved.bmp")}));
    // The title and the thumbnail stay the primary's.
    QCOMPARE(w.form->windowTitle(), w.picture + QStringLiteral("(64x48)"));
    QVERIFY(w.tp.messages.shown.isEmpty());
}

void TestWallpaperCommands::removeTakesMonitorBitmapsAway_data()
{
    QTest::addColumn<bool>("desktopResult");
    QTest::newRow("the desktop took it away") << true;
    QTest::newRow("the desktop refused") << false;
}

void TestWallpaperCommands::removeTakesMonitorBitmapsAway()
{
    QFETCH(bool, desktopResult);
    Window w;
    w.tp.module1.others = {Monitor{QStringLiteral("SIDE"), QRect(64, 0, 30, 50), false}};
    w.form->SetBtn->click();
    const QString own = QDir(w.tp.folder()).filePath(QStringLiteral("PV_saved-30x50.bmp"));
    QVERIFY(QFileInfo::exists(own));
    // The name a desktop was handed for the primary's bitmap, and a file of the user's.
    const QString handed = QDir(w.tp.folder()).filePath(QStringLiteral("PV_saved-0123456789ab.bmp"));
    const QString users = QDir(w.tp.folder()).filePath(QStringLiteral("PV_saved-notes.bmp"));
    QVERIFY(writeBytes(handed, "old"));
    QVERIFY(writeBytes(users, "mine"));
    w.tp.desktop.result = desktopResult;

    w.form->DelBtn->click();

    // A desktop that still shows them keeps them; the primary's bitmap stays, the program's picture.
    QCOMPARE(QFileInfo::exists(own), !desktopResult);
    QCOMPARE(QFileInfo::exists(handed), !desktopResult);
    QVERIFY(QFileInfo::exists(users));
    QVERIFY(holdsCanvas(w.wallfile(), *w.form));
}

void TestWallpaperCommands::saveNewFile()
{
    Window w;
    const QString copy = w.tp.path(QStringLiteral("copy.bmp"));
    w.tp.dialogs.fileAnswers << copy;
    const QString title = w.form->windowTitle();

    w.form->IDM_SAVE->trigger();

    QCOMPARE(w.tp.dialogs.requests.size(), 1);
    const DialogService::FileRequest request = w.tp.dialogs.requests.first();
    QCOMPARE(request.title, QStringLiteral("別名で保存"));
    QCOMPARE(request.defaultSuffix, QStringLiteral("bmp"));
    QCOMPARE(request.filter, CommonDialog::qtFilter(QStringLiteral("ビットマップ(*.bmp)|*.bmp")));
    QVERIFY(holdsCanvas(copy, *w.form));
    QCOMPARE(w.form->currentFile(), copy);
    QVERIFY(w.tp.messages.shown.isEmpty());
    // The title follows the new name only at the next composition.
    QCOMPARE(w.form->windowTitle(), title);
}

void TestWallpaperCommands::saveCancelledBeforeAnyName()
{
    Window w;
    const QStringList filesBefore = QDir(w.tp.folder()).entryList(QDir::Files);
    w.tp.dialogs.fileAnswers << std::nullopt;

    w.form->IDM_SAVE->trigger();

    QCOMPARE(w.form->currentFile(), QString());
    QVERIFY(w.tp.messages.shown.isEmpty());
    QCOMPARE(QDir(w.tp.folder()).entryList(QDir::Files), filesBefore);
    QCOMPARE(w.form->editText(), w.picture);
}

void TestWallpaperCommands::saveCancelledAfterEarlierName()
{
    Window w(QColor(255, 0, 0));
    const QString copy = w.tp.path(QStringLiteral("copy.bmp"));
    w.tp.dialogs.fileAnswers << copy;
    w.form->IDM_SAVE->trigger();
    QVERIFY(holdsCanvas(copy, *w.form));

    // Another composition, then a cancel: the dialog still holds the earlier name.
    w.form->GetFile(writePicture(w.tp.path(QStringLiteral("other.bmp")), solidPicture(48, 48, Qt::yellow)));
    w.tp.dialogs.fileAnswers << std::nullopt;
    w.tp.messages.answer = true;
    w.form->IDM_SAVE->trigger();

    QCOMPARE(w.tp.dialogs.requests.size(), 2);
    QCOMPARE(w.form->currentFile(), copy);
    QCOMPARE(w.tp.messages.shown.size(), 1);
    QVERIFY(w.tp.messages.shown.first().startsWith(copy + QLatin1Char('\n')));
    QVERIFY(holdsCanvas(copy, *w.form));
    QCOMPARE(QImage(copy).pixelColor(32, 24), QColor(Qt::yellow));
}

void TestWallpaperCommands::overwriteQuestion_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes") << QStringLiteral("old.bmp") << true;
    QTest::newRow("no") << QStringLiteral("old.bmp") << false;
    // A leading dot hides nothing here: such a file is never overwritten without asking.
    QTest::newRow("dot name, no") << QStringLiteral(".old.bmp") << false;
    QTest::newRow("blanks and kana, no") << QStringLiteral(" 古い 壁紙 .bmp") << false;
}

void TestWallpaperCommands::overwriteQuestion()
{
    QFETCH(QString, name);
    QFETCH(bool, answer);
    Window w;
    const QString path = w.tp.path(name);
    QVERIFY(writeBytes(path, "an earlier file"));
    w.tp.dialogs.fileAnswers << path;
    w.tp.messages.answer = answer;

    w.form->IDM_SAVE->trigger();

    // The path, a line feed, "this file already exists", a line feed, "overwrite?".
    const QByteArray expected = path.toUtf8() + '\n'
                                + QByteArray::fromHex("e38193e381aee38395e382a1e382a4e383abe381afe38199e381a7e381ab"
                                                      "e5ad98e59ca8e38197e381a6e38184e381bee38199")
                                + '\n' + QByteArray::fromHex("e4b88ae69bb8e3818de38197e381bee38199e3818befbc9f");
    QCOMPARE(w.tp.messages.shown.size(), 1);
    QCOMPARE(w.tp.messages.shown.first().toUtf8(), expected);
    QCOMPARE(w.form->currentFile(), path);
    if (answer)
        QVERIFY(holdsCanvas(path, *w.form));
    else
        QCOMPARE(readAll(path), QByteArray("an earlier file"));
}

void TestWallpaperCommands::saveOverCurrentPicture()
{
    Window w(QColor(0, 160, 0));
    const QImage loaded = w.form->Picture1->picture();
    w.tp.dialogs.fileAnswers << w.picture;
    w.tp.messages.answer = true;

    w.form->IDM_SAVE->trigger();

    QCOMPARE(w.tp.messages.shown.size(), 1);
    QVERIFY(holdsCanvas(w.picture, *w.form));
    // The holder keeps the picture as it was loaded, not the composition now in its file.
    QCOMPARE(w.form->Picture1->picture(), loaded);
    QCOMPARE(w.form->currentFile(), w.picture);
}

void TestWallpaperCommands::saveIntoUnwritableFolder()
{
    Window w;
    QTemporaryDir target;
    const QString path = target.filePath(QStringLiteral("old.bmp"));
    QVERIFY(writeBytes(path, "an earlier file"));
    w.tp.dialogs.fileAnswers << path;
    w.tp.messages.answer = true;
    {
        UnwritableFolder readOnly(target.path());
        QVERIFY(readOnly.isActive());
        w.form->IDM_SAVE->trigger();
    }
    // The overwrite question, then why the copy could not be saved; the picture stays current.
    QCOMPARE(w.tp.messages.shown.size(), 2);
    QCOMPARE(w.tp.messages.shown.constLast(),
             path + QStringLiteral("\nこのファイルに保存できませんでした\nこの場所に書き込む権限がありません"));
    QCOMPARE(readAll(path), QByteArray("an earlier file"));
    QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.bmp")});
    QCOMPARE(w.form->currentFile(), w.picture);
}

void TestWallpaperCommands::saveIntoMissingFolder()
{
    Window w;
    const QString path = w.tp.path(QStringLiteral("no such folder/copy.bmp"));
    w.tp.dialogs.fileAnswers << path;

    w.form->IDM_SAVE->trigger();

    QCOMPARE(
        w.tp.messages.shown,
        QStringList{path + QStringLiteral("\nこのファイルに保存できませんでした\n保存先のフォルダが見つかりません")});
    QVERIFY(!QFile::exists(path));
    QCOMPARE(w.form->currentFile(), w.picture);
}

void TestWallpaperCommands::saveFailureNamesTheCause_data()
{
    QTest::addColumn<QString>("name"); // below the test folder, or a full path
    QTest::addColumn<QString>("cause");
    QTest::newRow("a folder of that name")
        << QStringLiteral("folder.bmp") << QStringLiteral("同じ名前のフォルダがあります");
    QTest::newRow("a folder that is a file")
        << QStringLiteral("picture.bmp/copy.bmp") << QStringLiteral("保存先のフォルダが見つかりません");
    QTest::newRow("the system's own folder")
        << QStringLiteral("/proc/copy.bmp") << QStringLiteral("この場所にはファイルを作成できません");
    QTest::newRow("a name too long") << QString(300, QLatin1Char('x')) + QStringLiteral(".bmp")
                                     << QStringLiteral("ファイル名が長すぎます");
}

// A copy that cannot be written is reported with the file and the reason, in a message of its own
// after the busy cursor has gone; the current picture stays the one loaded.
void TestWallpaperCommands::saveFailureNamesTheCause()
{
    QFETCH(QString, name);
    QFETCH(QString, cause);
    Window w;
    QVERIFY(QDir(w.tp.folder()).mkdir(QStringLiteral("folder.bmp")));
    const QString path = name.startsWith(QLatin1Char('/')) ? name : w.tp.path(name);
    w.tp.dialogs.fileAnswers << path;
    w.form->IDM_SAVE->trigger();
    QCOMPARE(w.tp.messages.shown, QStringList{path + QStringLiteral("\nこのファイルに保存できませんでした\n") + cause});
    QCOMPARE(w.form->currentFile(), w.picture);
    // The next composition's title shows the picture still current, not the name that failed.
    w.form->SizeChange();
    QVERIFY(w.form->windowTitle().startsWith(w.picture + QLatin1Char('(')));
}

void TestWallpaperCommands::saveIsBitmapWhateverTheName()
{
    Window w;
    const QString path = w.tp.path(QStringLiteral("copy.jpg"));
    w.tp.dialogs.fileAnswers << path;
    w.form->IDM_SAVE->trigger();
    QVERIFY(holdsCanvas(path, *w.form));
}

void TestWallpaperCommands::saveFromShortcut()
{
    Window w;
    const QString copy = w.tp.path(QStringLiteral("copy.bmp"));
    w.tp.dialogs.fileAnswers << copy;
    w.form->showCentred();
    w.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));

    QTest::keyClick(w.form.get(), Qt::Key_S, Qt::ControlModifier);

    QCOMPARE(w.tp.dialogs.requests.size(), 1);
    QVERIFY(holdsCanvas(copy, *w.form));
}

void TestWallpaperCommands::setReplacesALinkNotItsTarget_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("link to a file of the user") << true;
    QTest::newRow("dangling link") << false;
}

void TestWallpaperCommands::setReplacesALinkNotItsTarget()
{
    QFETCH(bool, targetExists);
    Window w;
    QTemporaryDir home;
    const QString notes = home.filePath(QStringLiteral("notes.txt"));
    if (targetExists)
        QVERIFY(writeBytes(notes, "my notes\n"));
    // Anyone who may write in a shared program folder could have put it there.
    QVERIFY(QFile::link(notes, w.wallfile()));

    w.form->SetBtn->click();

    QVERIFY(w.tp.messages.shown.isEmpty());
    QCOMPARE(w.tp.desktop.requests, QStringList{w.wallfile()});
    QVERIFY(!QFileInfo(w.wallfile()).isSymLink());
    QVERIFY(holdsCanvas(w.wallfile(), *w.form));
    QCOMPARE(QFileInfo::exists(notes), targetExists);
    if (targetExists)
        QCOMPARE(readAll(notes), QByteArray("my notes\n"));
}

void TestWallpaperCommands::saveWritesThroughALink()
{
    // A copy goes where the user asked: a link there leads to the file to replace.
    Window w;
    QTemporaryDir target;
    const QString file = target.filePath(QStringLiteral("real.bmp"));
    const QString link = target.filePath(QStringLiteral("link.bmp"));
    QVERIFY(writeBytes(file, "an earlier file"));
    QVERIFY(QFile::link(file, link));
    w.tp.dialogs.fileAnswers << link;
    w.tp.messages.answer = true;

    w.form->IDM_SAVE->trigger();

    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(holdsCanvas(file, *w.form));
}

QTEST_MAIN(TestWallpaperCommands)
#include "tst_wallpaper_commands.moc"
