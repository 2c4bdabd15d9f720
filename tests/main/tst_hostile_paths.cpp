#include "test_platform.h"

#include "main/form1.h"
#include "state/settings_file.h"
#include "picture/canvas.h"
#include "widgets/image_control.h"
#include "picture/picture_holder.h"

#include <QBuffer>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

// Picture names that a shell, a URL, a command line or a settings file could misread, through every
// way a path comes in and the ways the program writes files out. Each must name exactly its own
// file: never a command, an option or another file.
namespace {

struct HostileName {
    const char *tag;
    QByteArray bytes; // the file name as stored on disk
};

QList<HostileName> hostileNames()
{
    return {
        {"blanks", "my  picture .bmp"},
        {"leading blank", " lead.bmp"},
        {"both quote kinds", "it's \"quoted\".bmp"},
        {"backslashes", "back\\slash\\n.bmp"},
        {"hash", "#1 pick.bmp"},
        {"percent", "100% %41 %%.bmp"},
        {"command substitution", "$(touch pwned).bmp"},
        {"backquotes", "`touch pwned`.bmp"},
        {"semicolons", "a;touch pwned;.bmp"},
        {"leading dash", "-n.bmp"},
        {"leading double dash", "--help.bmp"},
        {"line feed", "two\nlines.bmp"},
        {"Japanese", "壁紙 ｶﾞｿﾞｳ.bmp"},
    };
}

// A name whose bytes are no UTF-8: Qt can name it only through a replacement character, so it can
// never be opened by that name.
const QByteArray InvalidUtf8Name = "bad\xff\xfe.bmp";

enum class Route { Dialog, Typed, Drop, CommandLine, SettingsFile };

const char *routeName(Route route)
{
    switch (route) {
    case Route::Dialog:
        return "dialog";
    case Route::Typed:
        return "typed";
    case Route::Drop:
        return "drop";
    case Route::CommandLine:
        return "command line";
    case Route::SettingsFile:
        return "settings file";
    }
    return "";
}

// Writes a bitmap of one colour at a path given as bytes, as another program could have made it.
void writeBitmapAt(const QByteArray &path, QColor colour)
{
    QByteArray content;
    QBuffer buffer(&content);
    buffer.open(QIODevice::WriteOnly);
    solidPicture(12, 9, colour).save(&buffer, "BMP");
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY2(fd >= 0, path.constData());
    QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
    ::close(fd);
}

// A folder path close to the longest the system takes, made of long components.
QByteArray longFolder(const QByteArray &base)
{
    QByteArray folder = base;
    while (folder.size() < 3700) {
        folder += '/' + QByteArray(200, 'L');
        QDir().mkdir(QFile::decodeName(folder));
    }
    return folder;
}

// Sends the path into a fresh main window by the route; the window's state afterwards tells.
void bringIn(Route route, TestPlatform &test, std::unique_ptr<Form1> &form, const QString &path,
             const QByteArray &rawPath)
{
    Platform platform = test.platform(route == Route::CommandLine ? QStringList{path} : QStringList{});
    if (route == Route::SettingsFile) {
        // Written as another run left it: the path's own bytes on its line.
        QFile ini(test.path(QStringLiteral("Pellavo.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(" 1  0  0  0  0  640  480 \r\n" + rawPath + "\r\n");
    }
    form = std::make_unique<Form1>(platform);
    form->Form_Load();
    switch (route) {
    case Route::Dialog:
        test.dialogs.fileAnswers << path;
        form->SelBtn_Click();
        break;
    case Route::Typed:
        form->Combo1->setEditText(path);
        form->Combo1_KeyPress(13);
        break;
    case Route::Drop: {
        QMimeData data;
        data.setUrls({QUrl::fromEncoded("file://" + rawPath.toPercentEncoding("/"))});
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        form->OLEDragDrop(&drop);
        break;
    }
    case Route::CommandLine:
    case Route::SettingsFile:
        break;
    }
}

QColor canvasCentre(Form1 &form)
{
    const QImage canvas = form.Picture2->snapshot();
    return canvas.pixelColor(canvas.width() / 2, canvas.height() / 2);
}

} // namespace

class TestHostilePaths : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void routesIn_data();
    void routesIn();
    void relativeDashWordBecomesAFullPath();
    void invalidUtf8NameFailsCleanly_data();
    void invalidUtf8NameFailsCleanly();
    void savedCopyKeepsItsName_data();
    void savedCopyKeepsItsName();
    void filesInAnOddProgramFolder_data();
    void filesInAnOddProgramFolder();
};

void TestHostilePaths::routesIn_data()
{
    QTest::addColumn<int>("route");
    QTest::addColumn<QByteArray>("name");
    for (Route route : {Route::Dialog, Route::Typed, Route::Drop, Route::CommandLine, Route::SettingsFile}) {
        for (const HostileName &name : hostileNames()) {
            // A line feed cannot stand inside a line of the settings file; the writer leaves such an
            // entry out.
            if (route == Route::SettingsFile && name.bytes.contains('\n'))
                continue;
            QTest::addRow("%s: %s", routeName(route), name.tag) << int(route) << name.bytes;
        }
        QTest::addRow("%s: very long path", routeName(route)) << int(route) << QByteArray("<long>");
    }
}

void TestHostilePaths::routesIn()
{
    QFETCH(int, route);
    QFETCH(QByteArray, name);
    TestPlatform test;
    QTemporaryDir pictures;
    QByteArray folder = QFile::encodeName(pictures.path());
    if (name == "<long>") {
        folder = longFolder(folder);
        name = "deep.bmp";
    }
    const QByteArray rawPath = folder + '/' + name;
    writeBitmapAt(rawPath, QColor(10, 200, 30));
    // Files a misreading could land on instead: the name's words, and its part after a blank.
    writeBitmapAt(folder + "/-n", QColor(250, 0, 0));
    writeBitmapAt(folder + "/lines.bmp", QColor(250, 0, 0));
    writeBitmapAt(folder + "/quoted\".bmp", QColor(250, 0, 0));
    const QString path = QFile::decodeName(rawPath);

    std::unique_ptr<Form1> form;
    bringIn(Route(route), test, form, path, rawPath);

    QVERIFY2(!form->Image1->isHidden(), "the picture did not load");
    QCOMPARE(form->currentFile(), path);
    QCOMPARE(form->history().entries(), QStringList{path});
    QCOMPARE(canvasCentre(*form), QColor(10, 200, 30));
    // Nothing ran: no file appeared beside the pictures or in the working folder.
    QVERIFY(!QFileInfo::exists(QFile::decodeName(folder + "/pwned")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("pwned")));

    // What the settings file keeps of it comes back as the same path.
    form->Form_unload();
    QFile ini(test.path(QStringLiteral("Pellavo.ini")));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    SettingsReader reader(ini);
    const std::optional<QString> stored = reader.nextPath();
    if (name.contains('\n')) {
        QCOMPARE(reader.values().count, 0);
    } else {
        QCOMPARE(stored, std::optional<QString>(path));
        QCOMPARE(reader.values().position, 0);
    }
}

void TestHostilePaths::relativeDashWordBecomesAFullPath()
{
    // A file manager hands over full paths, a user may type a relative one that begins with "-".
    TestPlatform test;
    QTemporaryDir pictures;
    writeBitmapAt(QFile::encodeName(pictures.filePath(QStringLiteral("-n.bmp"))), QColor(10, 200, 30));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(pictures.path()));
    auto back = qScopeGuard([&before] { QDir::setCurrent(before); });

    Form1 form(test.platform({QStringLiteral("-n.bmp")}));
    form.Form_Load();
    const QString full = QDir(pictures.path()).canonicalPath() + QStringLiteral("/-n.bmp");
    QCOMPARE(form.currentFile(), full);
    QCOMPARE(form.history().entries(), QStringList{full});
    QCOMPARE(canvasCentre(form), QColor(10, 200, 30));
}

void TestHostilePaths::invalidUtf8NameFailsCleanly_data()
{
    QTest::addColumn<int>("route");
    for (Route route : {Route::Dialog, Route::Typed, Route::Drop, Route::CommandLine, Route::SettingsFile})
        QTest::newRow(routeName(route)) << int(route);
}

void TestHostilePaths::invalidUtf8NameFailsCleanly()
{
    QFETCH(int, route);
    TestPlatform test;
    QTemporaryDir pictures;
    const QByteArray rawPath = QFile::encodeName(pictures.path()) + '/' + InvalidUtf8Name;
    writeBitmapAt(rawPath, QColor(10, 200, 30));
    const QString path = QFile::decodeName(rawPath);

    // Qt cannot name the file to remove it either.
    auto removeFile = qScopeGuard([&rawPath] { ::unlink(rawPath.constData()); });

    std::unique_ptr<Form1> form;
    bringIn(Route(route), test, form, path, rawPath);
    // The name cannot be opened as Qt spells it, so no picture loads and nothing can be set.
    QVERIFY(!form->Picture1->hasPicture());
    QVERIFY(!form->SetBtn->isEnabled());
    if (Route(route) == Route::CommandLine || Route(route) == Route::SettingsFile) {
        // Start-up keeps a listed path that names no file; it is simply not loaded.
        QCOMPARE(form->history().entries(), QStringList{path});
        QVERIFY(form->editText().isEmpty());
    } else {
        // A failed load takes the path out of the history again.
        QVERIFY(form->Image1->isHidden());
        QVERIFY(form->history().entries().isEmpty());
    }
}

void TestHostilePaths::savedCopyKeepsItsName_data()
{
    QTest::addColumn<QByteArray>("name");
    for (const HostileName &name : hostileNames())
        QTest::newRow(name.tag) << name.bytes;
}

void TestHostilePaths::savedCopyKeepsItsName()
{
    QFETCH(QByteArray, name);
    TestPlatform test;
    QTemporaryDir out;
    const QString picture = writePicture(test.path(QStringLiteral("sea.bmp")), solidPicture(40, 30, Qt::blue));
    Form1 form(test.platform({picture}));
    form.Form_Load();
    const QString target = out.filePath(QFile::decodeName(name));
    test.dialogs.fileAnswers << target;
    form.IDM_SAVE_Click();

    // Exactly one file, under exactly the chosen name, holding the composed wallpaper.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFile::decodeName(name)});
    PictureHolder copy;
    copy.load(target);
    QCOMPARE(copy.size(), QSize(form.state().xx, form.state().yy));
    QCOMPARE(form.currentFile(), target);
}

void TestHostilePaths::filesInAnOddProgramFolder_data()
{
    QTest::addColumn<QByteArray>("name");
    for (const HostileName &name : hostileNames())
        QTest::newRow(name.tag) << name.bytes;
}

void TestHostilePaths::filesInAnOddProgramFolder()
{
    QFETCH(QByteArray, name);
    TestPlatform test;
    QTemporaryDir parent;
    // The program folder itself carries the odd name.
    const QString folder = parent.filePath(QFile::decodeName(name));
    QVERIFY(QDir().mkdir(folder));
    const QString picture = writePicture(test.path(QStringLiteral("sea.bmp")), solidPicture(40, 30, Qt::blue));
    Platform platform = test.platform({picture});
    platform.programFolder = folder;
    Form1 form(platform);
    form.Form_Load();
    form.SetBtn_Click();

    // The desktop layer is handed the bitmap's full path, which can never read as an option.
    const QString bitmap = folder + QStringLiteral("/PV_saved.bmp");
    QCOMPARE(test.desktop.requests, QStringList{bitmap});
    QVERIFY(test.desktop.requests.constFirst().startsWith(QLatin1Char('/')));
    QVERIFY(test.messages.shown.isEmpty());
    PictureHolder written;
    written.load(bitmap);
    QCOMPARE(written.size(), QSize(form.state().xx, form.state().yy));

    // The help file beside the program is handed to the viewer under its exact path.
    QFile help(folder + QStringLiteral("/Pellavo.qch"));
    QVERIFY(help.open(QIODevice::WriteOnly));
    help.close();
    form.IDM_TOPIC->trigger();
    QCOMPARE(test.help.requests, QStringList{help.fileName()});
}

QTEST_MAIN(TestHostilePaths)
#include "tst_hostile_paths.moc"
