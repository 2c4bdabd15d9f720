/*
 * Checks what Form1 makes of a settings file, Pellavo.ini, and of command-line arguments when it
 * loads, and what it writes back when it closes. The form tests prepare a TestPlatform folder with
 * pictures and, where needed, a hand-written settings file, construct Form1 on it, call Form_Load
 * and then compare the list, the current file, the size and the file's bytes. The folder has to be
 * ready before the form is made. Rows mostly use short names, which Files turns into full paths at
 * run time, because the folder differs from run to run. Two further tests call the command-line
 * functions directly, with no window.
 */
#include "main/command_line.h"
#include "main/form1.h"
#include "state/settings_file.h"
#include "picture/canvas.h"
#include "picture/picture_holder.h"
#include "test_platform.h"
#include "widgets/image_control.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The test's files by short names: red.bmp (640 × 480), blue.bmp and green.bmp (100 × 50) exist,
// anything else names no file; "wall" is the wallpaper bitmap, "" the empty text.
class Files {
public:
    // Writes the three pictures at once, so a test that needs one of them missing has to use
    // another name. The platform is kept by reference and must outlive this object; the tests
    // declare it first for that reason.
    explicit Files(TestPlatform &test)
        : m_test(test)
    {
        // The sizes differ on purpose: a result of 640 x 480 can only have come from red.bmp, not
        // from the two small pictures, the stored sizes or the 1280 x 1024 display.
        writePicture(test.path(QStringLiteral("red.bmp")), solidPicture(640, 480, Qt::red));
        writePicture(test.path(QStringLiteral("blue.bmp")), solidPicture(100, 50, Qt::blue));
        writePicture(test.path(QStringLiteral("green.bmp")), solidPicture(100, 50, Qt::green));
    }
    // Gives blank names and names starting with a tab back untouched, so that rows can pass them
    // as raw arguments. A name without a dot gains .bmp, so "red" becomes red.bmp in the test
    // folder, while "RED.bmp" and "pics.d" are used as they are.
    QString path(const QString &name) const
    {
        if (name.isEmpty() || name.startsWith(QLatin1Char('\t')) || name.trimmed().isEmpty())
            return name;
        if (name == QLatin1String("wall"))
            return m_test.path(QStringLiteral("PV_saved.bmp"));
        return m_test.path(name.contains(QLatin1Char('.')) ? name : name + QStringLiteral(".bmp"));
    }
    QStringList paths(const QStringList &names) const
    {
        QStringList result;
        for (const QString &name : names)
            result << path(name);
        return result;
    }

private:
    TestPlatform &m_test;
};

// Stands in for the settings dialog: notes what the settings file held when it was closed.
class ClosingWindow : public QWidget {
public:
    // Has to be set before the window closes, since closeEvent reads the file at this path.
    QString settingsPath;
    QByteArray fileAtClose;
    // Tells a window that was never closed from one that closed while the file was still empty;
    // fileAtClose is empty in both cases.
    bool closed = false;

protected:
    // Reads the file during the close itself. Looking after the form has closed would not show the
    // order, because by then the file has been written either way.
    void closeEvent(QCloseEvent *event) override
    {
        closed = true;
        fileAtClose = contentOf(settingsPath);
        event->accept();
    }
};

} // namespace

// Start-up with a settings file and a command line, and the settings file written at the end.
class TestSettingsStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs the private slots as tests in the order declared here. A slot whose name ends
    // in _data is not a test: it fills the table for the slot of the same name without the ending,
    // so the two must be renamed together.
    void startup_data();
    void startup();
    void storedColourFillsTheCanvas();
    void commandLineWords_data();
    void commandLineWords();
    void wordsForTheWindowAlreadyOpen_data();
    void wordsForTheWindowAlreadyOpen();
    void commandLineOfALaterStart_data();
    void commandLineOfALaterStart();
    void everyWayOutWritesTheSameFile_data();
    void everyWayOutWritesTheSameFile();
    void fileIsWrittenBeforeTheOtherWindowsClose();
    void storedFileReadsBackUnchanged();
    void damagedFileDoesNotStopStartup();
    void sizeTheCanvasCannotHold_data();
    void sizeTheCanvasCannotHold();
    void damagedFileIsKeptAtExit_data();
    void damagedFileIsKeptAtExit();
    void fileThatCannotBeOpenedIsKept();
    void settingsBesideAReadOnlyProgram_data();
    void settingsBesideAReadOnlyProgram();
};

// The first four columns describe the disk, arguments is the command line, and the rest is what
// the form must show after Form_Load. In these rows chk is 2 when the stored size is used, 5 when
// the display's is, and 1 when the picture's own is.
void TestSettingsStartup::startup_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<int>("position");
    QTest::addColumn<QSize>("storedSize");
    QTest::addColumn<bool>("bitmap");
    QTest::addColumn<QStringList>("arguments");
    // The file the form calls current, whether or not it exists. It is the wallpaper bitmap's path
    // even in rows where that bitmap was never written, so editText is needed to tell the two
    // cases apart.
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("editText");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("chk");
    QTest::addColumn<QStringList>("entries");
    const QSize stored(800, 600);
    const QSize display(1280, 1024);
    const QStringList none;

    // Positions count from 0: with red and blue stored, position 1 is blue.
    QTest::newRow("stored current picture") << QStringList{"red", "blue"} << 1 << stored << false << none << "blue"
                                            << "blue" << stored << 2 << QStringList{"red", "blue"};
    // With one entry, position 1 is one past the end and means the wallpaper bitmap, which is
    // current without being listed. The stored 800 x 600 still holds.
    QTest::newRow("position equal to the count, bitmap left")
        << QStringList{"red"} << 1 << stored << true << none << "wall"
        << "wall" << stored << 2 << QStringList{"red"};
    QTest::newRow("position equal to the count, no bitmap")
        << QStringList{"red"} << 1 << stored << false << none << "wall"
        << "" << display << 5 << QStringList{"red"};
    // Falling back to the bitmap because a listed picture is missing costs the stored size, unlike
    // the row where the position itself points past the list. The missing name stays listed.
    QTest::newRow("current picture gone, bitmap left")
        << QStringList{"red", "gone"} << 1 << stored << true << none << "wall"
        << "wall" << display << 5 << QStringList{"red", "gone"};
    QTest::newRow("current picture gone, no bitmap")
        << QStringList{"red", "gone"} << 1 << stored << false << none << "wall"
        << "" << display << 5 << QStringList{"red", "gone"};
    // Two paths are stored but only the first is expected in the list, so position 1 equals the
    // loaded count without equalling the stored one. The bitmap is still taken, but at the
    // display's size: the position has to be judged against the stored count, not the loaded one.
    QTest::newRow("position names no entry as loaded")
        << QStringList{"pics.d/sea.jpg", "pics.d"} << 1 << stored << true << none << "wall"
        << "wall" << display << 5 << QStringList{"pics.d/sea.jpg"};
    QTest::newRow("negative position") << QStringList{"red"} << -1 << stored << false << none << "wall"
                                       << "" << display << 5 << QStringList{"red"};
    // The size comes from the picture held, which is then composed at it and stays listed.
    QTest::newRow("stored size 0 x 0") << QStringList{"red"} << 0 << QSize(0, 0) << false << none << "red"
                                       << "red" << QSize(640, 480) << 1 << QStringList{"red"};
    // Both words join the list in the order given, even the one that names no file, but only the
    // last is loaded.
    QTest::newRow("last word names a file")
        << QStringList{"red", "blue"} << 0 << stored << false << QStringList{"gone", "green"} << "green"
        << "green" << stored << 2 << QStringList{"red", "blue", "gone", "green"};
    // A last word without a file stays current with an empty edit text. It does not fall back to
    // the stored picture, although red.bmp exists.
    QTest::newRow("last word names no file")
        << QStringList{"red"} << 0 << stored << false << QStringList{"gone"} << "gone"
        << "" << display << 5 << QStringList{"red", "gone"};
    // Letter case tells names apart here: RED.bmp is another file, and there is none.
    QTest::newRow("listed word, other case")
        << QStringList{"red"} << 0 << stored << false << QStringList{"RED.bmp"} << "RED.bmp"
        << "" << display << 5 << QStringList{"red", "RED.bmp"};
    // Blank arguments count as no command line at all, so the stored picture is shown.
    QTest::newRow("arguments all blank") << QStringList{"red"} << 0 << stored << false << QStringList{"", "  "} << "red"
                                         << "red" << stored << 2 << QStringList{"red"};
    // A tab does count as a command line, though one without words: the current file becomes empty
    // and neither the stored picture nor the bitmap is loaded. Compare the row above, where blanks
    // change nothing.
    QTest::newRow("argument of a tab") << QStringList{"red"} << 0 << stored << true << QStringList{"\t"} << ""
                                       << "" << display << 5 << QStringList{"red"};
    QTest::newRow("no settings file, a word") << QStringList() << -2 << stored << true << QStringList{"blue"} << "blue"
                                              << "blue" << display << 5 << QStringList{"blue"};
}

// Writes the settings file from the row, loads a form on it and compares the outcome. Short names
// are expanded on both sides, so the expected paths match the temporary folder of this run.
void TestSettingsStartup::startup()
{
    QFETCH(QStringList, stored);
    QFETCH(int, position);
    QFETCH(QSize, storedSize);
    QFETCH(bool, bitmap);
    QFETCH(QStringList, arguments);
    QFETCH(QString, current);
    QFETCH(QString, editText);
    QFETCH(QSize, size);
    QFETCH(int, chk);
    QFETCH(QStringList, entries);
    TestPlatform test;
    const Files files(test);
    if (bitmap)
        writePicture(files.path(QStringLiteral("wall")), solidPicture(64, 48, Qt::white));
    // A position of -2 stands for no settings file at all.
    if (position != -2) {
        // The braces refuse a narrowing conversion, hence the cast of the list's size. The count
        // is that of the stored paths, even in rows where the form ends up listing fewer.
        SettingsValues values{qint32(stored.size()), position, {}};
        values.state.xx = storedSize.width();
        values.state.yy = storedSize.height();
        QByteArray content = settingsFirstLine(values);
        // Only the paths get a line end here, so settingsFirstLine has to bring its own; otherwise
        // the first path would run on from the numbers.
        for (const QString &path : files.paths(stored))
            content += path.toUtf8() + "\r\n";
        writeFile(test.path(QStringLiteral("Pellavo.ini")), content);
    }
    Form1 form(test.platform(files.paths(arguments)));
    form.Form_Load();
    QCOMPARE(entriesOf(form.Combo1), files.paths(entries));
    QCOMPARE(form.currentFile(), files.path(current));
    QCOMPARE(form.Combo1->currentText(), files.path(editText));
    QCOMPARE(QSize(form.state().xx, form.state().yy), size);
    // Both pairs must agree after loading, so a change that updates only one of them fails here.
    QCOMPARE(QSize(form.state().sx, form.state().sy), size);
    // QCOMPARE wants the same type on both sides, and the column holds an int.
    QCOMPARE(int(form.state().chk), chk);
    QCOMPARE(form.IDM_CLEAR->isEnabled(), !entries.isEmpty());
    // Whenever a picture was loaded, the canvas holds it at the target size.
    if (!form.Image1->isHidden() && form.Picture1->hasPicture()) {
        QCOMPARE(form.Picture2->drawableSize(), size);
        QCOMPARE(form.windowTitle(),
                 QStringLiteral("%1(%2x%3)").arg(files.path(current)).arg(size.width()).arg(size.height()));
    }
}

void TestSettingsStartup::storedColourFillsTheCanvas()
{
    TestPlatform test;
    const Files files(test);
    writeFile(test.path(QStringLiteral("Pellavo.ini")),
              formatSettings(
                  {files.path(QStringLiteral("blue"))},
                  {.xx = 800, .yy = 600, .r = 10, .g = 20, .b = 30, .curfile = files.path(QStringLiteral("blue"))}));
    Form1 form(test.platform());
    form.Form_Load();
    QCOMPARE(QList<int>({form.state().r, form.state().g, form.state().b}), QList<int>({10, 20, 30}));
    const QImage canvas = form.Picture2->snapshot();
    QCOMPARE(canvas.size(), QSize(800, 600));
    // Whether blue.bmp is drawn at 100 x 50 or enlarged to fit as 800 x 400, a centred picture
    // leaves the middle of the top row to the stored colour and covers the point (400, 300).
    QCOMPARE(canvas.pixelColor(400, 0), QColor(10, 20, 30));
    QCOMPARE(canvas.pixelColor(400, 300), QColor(Qt::blue));
}

// The column changes says whether the function returns a value at all. That is separate from words
// being empty: blanks give no value, while tabs alone give a value with no words and no current
// file.
void TestSettingsStartup::commandLineWords_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("changes");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("current");
    QTest::newRow("no arguments") << QStringList() << false << QStringList() << QString();
    QTest::newRow("empty and blank arguments") << QStringList{"", " ", "   "} << false << QStringList() << QString();
    QTest::newRow("one word") << QStringList{"/p/a.jpg"} << true << QStringList{"/p/a.jpg"} << "/p/a.jpg";
    QTest::newRow("two words") << QStringList{"/p/a.jpg", "/p/b.jpg"} << true << QStringList{"/p/a.jpg", "/p/b.jpg"}
                               << "/p/b.jpg";
    QTest::newRow("blanks kept inside a word") << QStringList{" /p/My Pictures/a b.jpg "} << true
                                               << QStringList{" /p/My Pictures/a b.jpg "} << " /p/My Pictures/a b.jpg ";
    // Empty, blank and tab arguments are dropped from a mixed line, and the word before them
    // remains the current one, although it is not the last argument.
    QTest::newRow("separators around words")
        << QStringList{"", "/p/a.jpg", " ", "\t"} << true << QStringList{"/p/a.jpg"} << "/p/a.jpg";
    QTest::newRow("tabs only") << QStringList{"\t\t"} << true << QStringList() << QString();
    QTest::newRow("quotes belong to the word")
        << QStringList{"\"/p/a.jpg\""} << true << QStringList{"\"/p/a.jpg\""} << "\"/p/a.jpg\"";
}

void TestSettingsStartup::commandLineWords()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, changes);
    QFETCH(QStringList, words);
    QFETCH(QString, current);
    // The leading colons are needed: inside this class the plain name means the test slot itself,
    // which hides the function under test.
    const std::optional<CommandLineWords> line = ::commandLineWords(arguments);
    QCOMPARE(line.has_value(), changes);
    // Rows without a value end here, since the checks below dereference it.
    if (!line)
        return;
    QCOMPARE(line->words, words);
    QCOMPARE(line->current, current);
}

// Words that are already absolute pass unchanged, and the others get the folder put in front. The
// result is not tidied, so "../b.jpg" becomes "/w/../b.jpg", and a leading dash does not make a
// word an option.
void TestSettingsStartup::wordsForTheWindowAlreadyOpen_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("full paths") << QStringList{"/p/a.jpg", "/b.jpg"} << QStringList{"/p/a.jpg", "/b.jpg"};
    QTest::newRow("relative paths") << QStringList{"a.jpg", "../b.jpg", "-n.bmp"}
                                    << QStringList{"/w/a.jpg", "/w/../b.jpg", "/w/-n.bmp"};
    QTest::newRow("a leading blank is part of the name") << QStringList{" a.jpg"} << QStringList{"/w/ a.jpg"};
    // Arguments that hold no word must stay as they are. With the folder in front, a blank would
    // turn into a path and no longer be recognised as empty.
    QTest::newRow("arguments without a word") << QStringList{"", "  ", "\t"} << QStringList{"", "  ", "\t"};
}

void TestSettingsStartup::wordsForTheWindowAlreadyOpen()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, words);
    // The folder is passed in, so the result does not depend on where the test is started.
    QCOMPARE(absoluteWords(arguments, QStringLiteral("/w")), words);
}

// Here the words reach a form that is already loaded. The column shown tells whether a picture is
// still visible afterwards.
void TestSettingsStartup::commandLineOfALaterStart_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("shown");
    // The window shows red.bmp, its one entry; "bad" is a file that is no picture.
    QTest::newRow("a picture") << QStringList{"blue"} << QStringList{"red", "blue"} << "blue" << true;
    QTest::newRow("two pictures, the last loaded")
        << QStringList{"green", "blue"} << QStringList{"red", "green", "blue"} << "blue" << true;
    QTest::newRow("the listed picture") << QStringList{"red"} << QStringList{"red"} << "red" << true;
    // Only the last word is tried, so blue.bmp is listed but not loaded even though it exists.
    // With nothing to load, red.bmp stays current and visible, unlike at start-up, where such a
    // word clears the picture.
    QTest::newRow("last word names no file: the picture stays")
        << QStringList{"blue", "gone"} << QStringList{"red", "blue", "gone"} << "red" << true;
    // A file that exists but does not decode is taken off the list again, whereas a missing one
    // stays. The current file goes back to red.bmp, yet the picture is hidden.
    QTest::newRow("a file that is no picture") << QStringList{"bad"} << QStringList{"red"} << "red" << false;
    QTest::newRow("nothing but blanks") << QStringList{"  ", ""} << QStringList{"red"} << "red" << true;
    QTest::newRow("tabs only") << QStringList{"\t"} << QStringList{"red"} << "red" << true;
    QTest::newRow("no arguments") << QStringList() << QStringList{"red"} << "red" << true;
}

void TestSettingsStartup::commandLineOfALaterStart()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, entries);
    QFETCH(QString, current);
    QFETCH(bool, shown);
    TestPlatform test;
    const Files files(test);
    writeFile(files.path(QStringLiteral("bad")), "no picture");
    Form1 form(test.platform({files.path(QStringLiteral("red"))}));
    form.Form_Load();
    // Minimised first, so that the last two checks can only pass if takeCommandLine restores the
    // window.
    form.showMinimized();
    form.takeCommandLine(files.paths(arguments));
    QCOMPARE(entriesOf(form.Combo1), files.paths(entries));
    QCOMPARE(form.currentFile(), files.path(current));
    QCOMPARE(!form.Image1->isHidden(), shown);
    // The window comes back from the taskbar to take them.
    QVERIFY(form.isVisible());
    QVERIFY(!form.isMinimized());
}

void TestSettingsStartup::everyWayOutWritesTheSameFile_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("close box") << QStringLiteral("close");
    QTest::newRow("ExitBtn") << QStringLiteral("ExitBtn");
    QTest::newRow("IDM_EXIT") << QStringLiteral("IDM_EXIT");
}

// Starts with two stored entries and position 0, adds green.bmp by command line and leaves the
// form by the way the row names. Each way must give the same bytes, with the count now 3 and the
// position 2.
void TestSettingsStartup::everyWayOutWritesTheSameFile()
{
    QFETCH(QString, way);
    TestPlatform test;
    const Files files(test);
    const QStringList stored = files.paths({QStringLiteral("red"), QStringLiteral("blue")});
    writeFile(test.path(QStringLiteral("Pellavo.ini")),
              formatSettings(stored, {.xx = 800, .yy = 600, .r = 1, .g = 2, .b = 3, .curfile = stored.at(0)}));
    Form1 form(test.platform({files.path(QStringLiteral("green"))}));
    form.Form_Load();
    form.show();
    // Waits until the window is really on screen, so that finding it hidden below is the result of
    // the exit.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    if (way == QLatin1String("close"))
        form.close();
    else if (way == QLatin1String("ExitBtn"))
        form.ExitBtn->click();
    else
        form.IDM_EXIT->trigger();
    QVERIFY(!form.isVisible());
    const QByteArray folder = QFile::encodeName(test.folder());
    // The first line holds the count, the position, r, g, b, xx and yy. Each number has a blank in
    // front and one behind, hence the double blanks between them; a minus sign takes the place of
    // the blank in front.
    QCOMPARE(contentOf(test.path(QStringLiteral("Pellavo.ini"))), " 3  2  1  2  3  800  600 \r\n" + folder
                                                                      + "/red.bmp\r\n" + folder + "/blue.bmp\r\n"
                                                                      + folder + "/green.bmp\r\n");
}

// Hooks two recording windows into the form in place of its own and closes only the form. Both
// must have been closed by it, and each must already have found the finished file on disk.
void TestSettingsStartup::fileIsWrittenBeforeTheOtherWindowsClose()
{
    TestPlatform test;
    const Files files(test);
    Form1 form(test.platform({files.path(QStringLiteral("red"))}));
    form.Form_Load();
    ClosingWindow options;
    ClosingWindow preview;
    options.settingsPath = preview.settingsPath = test.path(QStringLiteral("Pellavo.ini"));
    options.show();
    preview.show();
    // The form gets plain pointers to windows on this stack. They are declared after the form and
    // so are destroyed before it.
    form.frmOptionsWindow = &options;
    form.Form2Window = &preview;
    form.show();
    form.close();
    const QByteArray expected = " 1  0  0  0  0  1280  1024 \r\n" + QFile::encodeName(test.folder()) + "/red.bmp\r\n";
    QVERIFY(options.closed);
    QVERIFY(preview.closed);
    QCOMPARE(options.fileAtClose, expected);
    QCOMPARE(preview.fileAtClose, expected);
}

void TestSettingsStartup::storedFileReadsBackUnchanged()
{
    TestPlatform test;
    writePicture(test.path(QStringLiteral("PV_saved.bmp")), solidPicture(64, 48, Qt::white));
    // None of these names a file, so the expansion keeps them as written; the wallpaper bitmap is
    // current and not listed, so the stored size stays.
    const QStringList stored{QStringLiteral("/写真/夏 休み.jpg"), QStringLiteral("  /p/lead.jpg"),
                             QStringLiteral("/p/1,024.jpg"), QStringLiteral("/p/#tag.jpg")};
    // Position 4 equals the count of 4. The paths hold blanks in front, a comma, a hash sign and
    // letters beyond ASCII, which a reader that trims, splits at commas or uses a local encoding
    // would change.
    const QByteArray content = QStringLiteral(" 4  4  0  0  255  1024  768 \r\n/写真/夏 休み.jpg\r\n  /p/lead.jpg\r\n"
                                              "/p/1,024.jpg\r\n/p/#tag.jpg\r\n")
                                   .toUtf8();
    writeFile(test.path(QStringLiteral("Pellavo.ini")), content);
    {
        Form1 form(test.platform());
        form.Form_Load();
        QCOMPARE(entriesOf(form.Combo1), stored);
        form.close();
    }
    QCOMPARE(contentOf(test.path(QStringLiteral("Pellavo.ini"))), content);
}

// A bad field falls back on its own without spoiling the others: the unusable position leads to
// the first entry, the colour becomes 0, and 800 x 600 is still taken. The count of 2147483647
// must not be trusted for reading, as only one path follows.
void TestSettingsStartup::damagedFileDoesNotStopStartup()
{
    TestPlatform test;
    const Files files(test);
    // A huge count, a position that is no number and a colour beyond 16 bits.
    writeFile(test.path(QStringLiteral("Pellavo.ini")),
              " 2147483647  x  99999  0  0  800  600 \r\n" + files.path(QStringLiteral("blue")).toUtf8() + "\r\n");
    Form1 form(test.platform());
    form.Form_Load();
    QCOMPARE(entriesOf(form.Combo1), QStringList{files.path(QStringLiteral("blue"))});
    QCOMPARE(form.currentFile(), files.path(QStringLiteral("blue")));
    QCOMPARE(int(form.state().r), 0);
    QCOMPARE(QSize(form.state().xx, form.state().yy), QSize(800, 600));
    QVERIFY(!form.Image1->isHidden());
}

void TestSettingsStartup::sizeTheCanvasCannotHold_data()
{
    QTest::addColumn<QByteArray>("firstLine");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("chk");
    // Each names the picture as the current one, with the wallpaper bitmap beside it: red.bmp is
    // 640 x 480, bad.bmp no picture.
    QTest::newRow("20000 x 20000") << QByteArray(" 1  0  0  0  0  20000  20000 ") << "red.bmp" << QSize(1280, 1024)
                                   << 5;
    QTest::newRow("1 x 268435456") << QByteArray(" 1  0  0  0  0  1  268435456 ") << "red.bmp" << QSize(1280, 1024)
                                   << 5;
    // Each side is the largest signed 32-bit number, so their product no longer fits in 32 bits
    // and has to be checked in a wider type.
    QTest::newRow("2147483647 squared") << QByteArray(" 1  0  0  0  0  2147483647  2147483647 ") << "red.bmp"
                                        << QSize(1280, 1024) << 5;
    // The product of two negative sides is positive, here exactly the display's 1310720, so a test
    // of the area alone would let this pass.
    QTest::newRow("-1280 x -1024") << QByteArray(" 1  0  0  0  0 -1280 -1024 ") << "red.bmp" << QSize(1280, 1024) << 5;
    // One side of zero is an unusable size and not the request for the picture's own size, which
    // takes zeros on both sides.
    QTest::newRow("0 x 600") << QByteArray(" 1  0  0  0  0  0  600 ") << "red.bmp" << QSize(1280, 1024) << 5;
    QTest::newRow("largest that composes")
        << QByteArray(" 1  0  0  0  0  16384  16 ") << "red.bmp" << QSize(16384, 16) << 5;
    // 0 x 0 is the picture's own size; an empty holder has none, and the display's stands in.
    QTest::newRow("0 x 0, a picture") << QByteArray(" 1  0  0  0  0  0  0 ") << "red.bmp" << QSize(640, 480) << 1;
    QTest::newRow("0 x 0, a picture that no longer loads")
        << QByteArray(" 1  0  0  0  0  0  0 ") << "bad.bmp" << QSize(1280, 1024) << 5;
}

void TestSettingsStartup::sizeTheCanvasCannotHold()
{
    QFETCH(QByteArray, firstLine);
    QFETCH(QString, picture);
    QFETCH(QSize, size);
    QFETCH(int, chk);
    TestPlatform test;
    const Files files(test);
    writePicture(files.path(QStringLiteral("wall")), solidPicture(64, 48, Qt::white));
    const QString current = files.path(picture);
    if (picture == QLatin1String("bad.bmp"))
        writeFile(current, "no longer a picture");
    const bool pictureLoads = picture != QLatin1String("bad.bmp");
    writeFile(test.path(QStringLiteral("Pellavo.ini")), firstLine + "\r\n" + current.toUtf8() + "\r\n");
    Form1 form(test.platform());
    form.Form_Load();
    QCOMPARE(QSize(form.state().xx, form.state().yy), size);
    QCOMPARE(QSize(form.state().sx, form.state().sy), size);
    QCOMPARE(int(form.state().chk), chk);
    // A current picture that does not decode is removed from the list, which leaves it empty here.
    QCOMPARE(entriesOf(form.Combo1), pictureLoads ? QStringList{current} : QStringList());
    QCOMPARE(form.Image1->isHidden(), !pictureLoads);
    if (pictureLoads)
        QCOMPARE(form.Picture2->drawableSize(), size);

    // The next picture chosen composes at that size and stays listed.
    const QString blue = files.path(QStringLiteral("blue"));
    // The size must have been settled in the state and not just for the first picture. In the row
    // 0 x 0 with red.bmp, blue.bmp is composed at 640 x 480, not at its own 100 x 50.
    form.AddComboList(blue);
    form.GetFile(blue);
    QVERIFY(!form.Image1->isHidden());
    QVERIFY(entriesOf(form.Combo1).contains(blue));
    QCOMPARE(form.windowTitle(), QStringLiteral("%1(%2x%3)").arg(blue).arg(size.width()).arg(size.height()));
}

// The column kept says whether the old file must survive as Pellavo.ini.damaged, and written is
// the new Pellavo.ini. Something readable may be used and the file kept all the same: in the
// second row red.bmp is still listed.
void TestSettingsStartup::damagedFileIsKeptAtExit_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QByteArray>("written");
    // <red> and <blue> stand for the pictures' paths; blue.bmp is given on the command line.
    QTest::newRow("not a settings file") << QByteArray("Shopping list\r\n- bread\r\n") << true
                                         << QByteArray(" 1  0  0  0  0  1280  1024 \r\n<blue>\r\n");
    QTest::newRow("seven fields, one no number") << QByteArray(" 1  0  0  0  0  640  x \r\n<red>\r\n") << true
                                                 << QByteArray(" 2  1  0  0  0  1280  1024 \r\n<red>\r\n<blue>\r\n");
    // One byte over the limit is enough to drop that line. The path before it and the size 640 x
    // 480 are still used.
    QTest::newRow("a line too long for a path")
        << " 2  0  0  0  0  640  480 \r\n<red>\r\n" + QByteArray(MaxSettingsLineBytes + 1, '\0') << true
        << QByteArray(" 2  1  0  0  0  640  480 \r\n<red>\r\n<blue>\r\n");
    // The paths below a negative count are not read, but they are not lost either.
    QTest::newRow("a negative entry count") << QByteArray("-1  0  0  0  0  640  480 \r\n<red>\r\n") << true
                                            << QByteArray(" 1  0  0  0  0  1280  1024 \r\n<blue>\r\n");
    // These read whole: they are simply replaced.
    QTest::newRow("carriage returns alone") << QByteArray(" 1  0  0  0  0  640  480 \r<red>\r") << false
                                            << QByteArray(" 2  1  0  0  0  640  480 \r\n<red>\r\n<blue>\r\n");
    QTest::newRow("empty file") << QByteArray() << false << QByteArray(" 1  0  0  0  0  1280  1024 \r\n<blue>\r\n");
    // A count that is too high is no damage as long as every line present could be read; the new
    // file simply states the true count.
    QTest::newRow("fewer paths than announced") << QByteArray(" 3  0  0  0  0  640  480 \r\n<red>\r\n") << false
                                                << QByteArray(" 2  1  0  0  0  640  480 \r\n<red>\r\n<blue>\r\n");
}

void TestSettingsStartup::damagedFileIsKeptAtExit()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, kept);
    QFETCH(QByteArray, written);
    TestPlatform test;
    const Files files(test);
    const QString ini = test.path(QStringLiteral("Pellavo.ini"));
    const QString damaged = test.path(QStringLiteral("Pellavo.ini.damaged"));
    const QByteArray red = QFile::encodeName(files.path(QStringLiteral("red")));
    const QByteArray blue = QFile::encodeName(files.path(QStringLiteral("blue")));
    // The fetched values are local copies, so filling in the paths does not alter the table.
    content.replace("<red>", red);
    written.replace("<red>", red).replace("<blue>", blue);
    writeFile(ini, content);
    // A copy kept at an earlier run gives way to the new one.
    writeFile(damaged, "kept at an earlier run");
    {
        Form1 form(test.platform({files.path(QStringLiteral("blue"))}));
        form.Form_Load();
        form.close();
        // Writing again in the same run keeps the copy that was made.
        form.Form_unload();
    }
    QCOMPARE(contentOf(damaged), kept ? content : QByteArray("kept at an earlier run"));
    QCOMPARE(contentOf(ini), written);
}

// A settings file that is there but cannot be opened is not written over with this run's short list:
// it is kept aside first. A file of the kernel's that nobody may read, reached through a link, stands
// for one the user may not read, since the tests may run as root.
void TestSettingsStartup::fileThatCannotBeOpenedIsKept()
{
    const QString unreadable = QStringLiteral("/proc/sys/vm/drop_caches");
    QFile probe(unreadable);
    // Skips where the file does not exist or can be opened after all, as the test would then prove
    // nothing.
    if (!QFileInfo(unreadable).isFile() || probe.open(QIODevice::ReadOnly))
        QSKIP("no file here that cannot be opened for reading");
    TestPlatform test;
    const Files files(test);
    const QString ini = test.path(QStringLiteral("Pellavo.ini"));
    QVERIFY(QFile::link(unreadable, ini));
    {
        Form1 form(test.platform({files.path(QStringLiteral("blue"))}));
        form.Form_Load();
        form.close();
        form.Form_unload();
    }
    // The copy is still a link to the same target, so the entry itself was moved aside. The new
    // settings file must be a regular file, since writing through the link would have gone to the
    // kernel's file.
    QCOMPARE(QFileInfo(test.path(QStringLiteral("Pellavo.ini.damaged"))).symLinkTarget(), unreadable);
    QVERIFY(!QFileInfo(ini).isSymLink());
    QCOMPARE(contentOf(ini),
             " 1  0  0  0  0  1280  1024 \r\n" + QFile::encodeName(files.path(QStringLiteral("blue"))) + "\r\n");
}

void TestSettingsStartup::settingsBesideAReadOnlyProgram_data()
{
    QTest::addColumn<bool>("perUserFile");
    QTest::newRow("no per-user file yet: the one beside the program") << false;
    QTest::newRow("a per-user file: that one") << true;
}

// Puts one settings file in a separate program folder marked as read-only and, in one row, another
// in the test folder. Different colours, sizes and pictures in the two show which one was read.
void TestSettingsStartup::settingsBesideAReadOnlyProgram()
{
    QFETCH(bool, perUserFile);
    TestPlatform test;
    const Files files(test);
    QTemporaryDir installed;
    const QString beside = installed.filePath(QStringLiteral("Pellavo.ini"));
    const QByteArray besideContent =
        " 1  0  10  20  30  800  600 \r\n" + QFile::encodeName(files.path(QStringLiteral("red"))) + "\r\n";
    writeFile(beside, besideContent);
    const QString perUser = test.path(QStringLiteral("Pellavo.ini"));
    if (perUserFile)
        writeFile(perUser,
                  " 1  0  1  2  3  1024  768 \r\n" + QFile::encodeName(files.path(QStringLiteral("blue"))) + "\r\n");
    Platform platform = test.platform();
    platform.readOnlyProgramFolder = installed.path();
    {
        Form1 form(platform);
        form.Form_Load();
        // The per-user path is reported even when no file exists there yet and the values came
        // from the other one.
        QCOMPARE(form.settingsFile(), perUser);
        QCOMPARE(entriesOf(form.Combo1), files.paths({perUserFile ? "blue" : "red"}));
        QCOMPARE(QList<int>({form.state().r, form.state().g, form.state().b, form.state().xx, form.state().yy}),
                 perUserFile ? QList<int>({1, 2, 3, 1024, 768}) : QList<int>({10, 20, 30, 800, 600}));
        form.close();
    }
    // The history goes on in the per-user file; the one beside the program is only read.
    QCOMPARE(contentOf(beside), besideContent);
    const QByteArray folder = QFile::encodeName(test.folder());
    QCOMPARE(contentOf(perUser), perUserFile ? " 1  0  1  2  3  1024  768 \r\n" + folder + "/blue.bmp\r\n"
                                             : " 1  0  10  20  30  800  600 \r\n" + folder + "/red.bmp\r\n");
}

// Supplies main with the application object that widgets need. The include after it is required
// because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(TestSettingsStartup)
#include "tst_settings_startup.moc"
