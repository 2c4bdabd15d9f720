#include "main/command_line.h"
#include "main/form1.h"
#include "picture/canvas.h"
#include "widgets/image_control.h"
#include "picture/picture_holder.h"
#include "wallpaper/composition.h"
#include "main/settings_file.h"
#include "main/size_option.h"
#include "picture/canvas.h"
#include "widgets/image_control.h"
#include "test_platform.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTest>

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The test's files by short names: red.bmp (640 × 480), blue.bmp and green.bmp (100 × 50) exist,
// anything else names no file; "wall" is the wallpaper bitmap, "" the empty text.
class Files {
public:
    explicit Files(TestPlatform &test)
        : m_test(test)
    {
        writePicture(test.path(QStringLiteral("red.bmp")), solidPicture(640, 480, Qt::red));
        writePicture(test.path(QStringLiteral("blue.bmp")), solidPicture(100, 50, Qt::blue));
        writePicture(test.path(QStringLiteral("green.bmp")), solidPicture(100, 50, Qt::green));
    }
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
    QString settingsPath;
    QByteArray fileAtClose;
    bool closed = false;

protected:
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
    void startup_data();
    void startup();
    void storedColourFillsTheCanvas();
    void commandLineWords_data();
    void commandLineWords();
    void everyWayOutWritesTheSameFile_data();
    void everyWayOutWritesTheSameFile();
    void fileIsWrittenBeforeTheOtherWindowsClose();
    void storedFileReadsBackUnchanged();
    void damagedFileDoesNotStopStartup();
};

void TestSettingsStartup::startup_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<int>("position");
    QTest::addColumn<QSize>("storedSize");
    QTest::addColumn<bool>("bitmap");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("editText");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("entries");
    const QSize stored(800, 600);
    const QSize display(1280, 1024);
    const QStringList none;

    QTest::newRow("stored current picture") << QStringList{"red", "blue"} << 1 << stored << false << none << "blue"
                                            << "blue" << stored << QStringList{"red", "blue"};
    QTest::newRow("position equal to the count, bitmap left")
        << QStringList{"red"} << 1 << stored << true << none << "wall"
        << "wall" << stored << QStringList{"red"};
    QTest::newRow("position equal to the count, no bitmap")
        << QStringList{"red"} << 1 << stored << false << none << "wall"
        << "" << display << QStringList{"red"};
    QTest::newRow("current picture gone, bitmap left")
        << QStringList{"red", "gone"} << 1 << stored << true << none << "wall"
        << "wall" << display << QStringList{"red", "gone"};
    QTest::newRow("current picture gone, no bitmap")
        << QStringList{"red", "gone"} << 1 << stored << false << none << "wall"
        << "" << display << QStringList{"red", "gone"};
    QTest::newRow("position names no entry as loaded")
        << QStringList{"sea.jpg.bak", "sea.jpg"} << 1 << stored << true << none << "wall"
        << "wall" << display << QStringList{"sea.jpg.bak"};
    QTest::newRow("negative position") << QStringList{"red"} << -1 << stored << false << none << "wall"
                                       << "" << display << QStringList{"red"};
    // The size comes from the picture held, which is then composed at it and stays listed.
    QTest::newRow("stored size 0 x 0") << QStringList{"red"} << 0 << QSize(0, 0) << false << none << "red"
                                       << "red" << QSize(640, 480) << QStringList{"red"};
    QTest::newRow("last word names a file")
        << QStringList{"red", "blue"} << 0 << stored << false << QStringList{"gone", "green"} << "green"
        << "green" << stored << QStringList{"red", "blue", "gone", "green"};
    QTest::newRow("last word names no file")
        << QStringList{"red"} << 0 << stored << false << QStringList{"gone"} << "gone"
        << "" << display << QStringList{"red", "gone"};
    QTest::newRow("listed word, other case")
        << QStringList{"red"} << 0 << stored << false << QStringList{"RED.bmp"} << "RED.bmp"
        << "" << display << QStringList{"red"};
    QTest::newRow("arguments all blank") << QStringList{"red"} << 0 << stored << false << QStringList{"", "  "} << "red"
                                         << "red" << stored << QStringList{"red"};
    QTest::newRow("argument of a tab") << QStringList{"red"} << 0 << stored << true << QStringList{"\t"} << ""
                                       << "" << display << QStringList{"red"};
    QTest::newRow("no settings file, a word") << QStringList() << -2 << stored << true << QStringList{"blue"} << "blue"
                                              << "blue" << display << QStringList{"blue"};
}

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
    QFETCH(QStringList, entries);
    TestPlatform test;
    const Files files(test);
    if (bitmap)
        writePicture(files.path(QStringLiteral("wall")), solidPicture(64, 48, Qt::white));
    // A position of -2 stands for no settings file at all.
    if (position != -2) {
        QByteArray content =
            settingsFirstLine({qint32(stored.size()), position, 0, 0, 0, storedSize.width(), storedSize.height()});
        for (const QString &path : files.paths(stored))
            content += path.toUtf8() + "\r\n";
        writeFile(test.path(QStringLiteral("Pellavo.ini")), content);
    }
    Form1 form(test.platform(files.paths(arguments)));
    form.Form_Load();
    QCOMPARE(entriesOf(form.Combo1), files.paths(entries));
    QCOMPARE(form.currentFile(), files.path(current));
    QCOMPARE(form.Combo1->currentText(), files.path(editText));
    QCOMPARE(QSize(form.xx, form.yy), size);
    QCOMPARE(QSize(form.sx, form.sy), size);
    QCOMPARE(form.chk, sizeOptionFor(size.width(), size.height()));
    QCOMPARE(form.IDM_CLEAR->isEnabled(), !entries.isEmpty());
    // Whenever a picture was loaded, the canvas holds it at the target size.
    if (!form.Image1->isHidden() && form.Picture1->hasPicture()) {
        QCOMPARE(form.Picture2->drawableSize(), size);
        QCOMPARE(form.windowTitle(), titleText(form.currentFile(), size.width(), size.height()));
    }
}

void TestSettingsStartup::storedColourFillsTheCanvas()
{
    TestPlatform test;
    const Files files(test);
    writeFile(test.path(QStringLiteral("Pellavo.ini")),
              formatSettings({files.path(QStringLiteral("blue"))}, files.path(QStringLiteral("blue")),
                             {10, 20, 30, 800, 600}));
    Form1 form(test.platform());
    form.Form_Load();
    QCOMPARE(QList<int>({form.r, form.g, form.b}), QList<int>({10, 20, 30}));
    const QImage canvas = form.Picture2->snapshot();
    QCOMPARE(canvas.size(), QSize(800, 600));
    QCOMPARE(canvas.pixelColor(400, 0), QColor(10, 20, 30));
    QCOMPARE(canvas.pixelColor(400, 300), QColor(Qt::blue));
}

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
    const std::optional<CommandLineWords> line = ::commandLineWords(arguments);
    QCOMPARE(line.has_value(), changes);
    if (!line)
        return;
    QCOMPARE(line->words, words);
    QCOMPARE(line->current, current);
}

void TestSettingsStartup::everyWayOutWritesTheSameFile_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("close box") << QStringLiteral("close");
    QTest::newRow("ExitBtn") << QStringLiteral("ExitBtn");
    QTest::newRow("IDM_EXIT") << QStringLiteral("IDM_EXIT");
}

void TestSettingsStartup::everyWayOutWritesTheSameFile()
{
    QFETCH(QString, way);
    TestPlatform test;
    const Files files(test);
    const QStringList stored = files.paths({QStringLiteral("red"), QStringLiteral("blue")});
    writeFile(test.path(QStringLiteral("Pellavo.ini")), formatSettings(stored, stored.at(0), {1, 2, 3, 800, 600}));
    Form1 form(test.platform({files.path(QStringLiteral("green"))}));
    form.Form_Load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    if (way == QLatin1String("close"))
        form.close();
    else if (way == QLatin1String("ExitBtn"))
        form.ExitBtn->click();
    else
        form.IDM_EXIT->trigger();
    QVERIFY(!form.isVisible());
    const QString green = files.path(QStringLiteral("green"));
    QCOMPARE(contentOf(test.path(QStringLiteral("Pellavo.ini"))),
             formatSettings(stored + QStringList{green}, green, {1, 2, 3, 800, 600}));
}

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
    form.frmOptionsWindow = &options;
    form.Form2Window = &preview;
    form.show();
    form.close();
    const QByteArray expected =
        formatSettings({files.path(QStringLiteral("red"))}, files.path(QStringLiteral("red")), {0, 0, 0, 1280, 1024});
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
    const QByteArray content = formatSettings(stored, QString(), {0, 0, 255, 1024, 768});
    writeFile(test.path(QStringLiteral("Pellavo.ini")), content);
    {
        Form1 form(test.platform());
        form.Form_Load();
        QCOMPARE(entriesOf(form.Combo1), stored);
        form.close();
    }
    QCOMPARE(contentOf(test.path(QStringLiteral("Pellavo.ini"))), content);
}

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
    QCOMPARE(int(form.r), 0);
    QCOMPARE(QSize(form.xx, form.yy), QSize(800, 600));
    QVERIFY(!form.Image1->isHidden());
}

QTEST_MAIN(TestSettingsStartup)
#include "tst_settings_startup.moc"
