#include "main/form1.h"

#include "main/command_line.h"
#include "main/settings_file.h"
#include "main/size_option.h"
#include "wallpaper/composition.h"
#include "base/blanks.h"
#include "picture/canvas.h"
#include "widgets/image_control.h"
#include "platform/file_system.h"
#include "platform/module1.h"
#include "picture/picture_holder.h"

#include <QFile>

void Form1::Form_Load()
{
    const FileSystem &fileSystem = *m_platform.fileSystem;
    const QSize display = m_platform.module1->displaySize();

    r = g = b = 0;
    xx = yy = 0;

    wallfile = trimBlanks(m_platform.programFolder + QStringLiteral("/PV_saved.bmp"));
    inifile = trimBlanks(m_platform.programFolder + QStringLiteral("/Pellavo.ini"));

    const QString stored = storedSettingsFile();
    if (fileSystem.fileExists(stored)) {
        readSettingsFile(stored);
        // A size the canvas cannot take would make every picture chosen fail to compose and leave
        // the history, at every run; 0 x 0 stands for the picture's own size.
        if (!(xx == 0 && yy == 0) && !composableSize(xx, yy)) {
            xx = display.width();
            yy = display.height();
        }
        if (!fileSystem.fileExists(curfile)) {
            curfile = wallfile;
            xx = display.width();
            yy = display.height();
        }
    } else {
        curfile = wallfile;
        xx = display.width();
        yy = display.height();
    }

    commandLineStep();

    if (fileSystem.fileExists(curfile)) {
        // A damaged settings file can hold components beyond a byte; the canvas takes the low 24 bits.
        Picture2->setBackColor(colorValue(r, g, b) & 0xFFFFFFu);
        GetFile(curfile);
        if (xx == 0 && yy == 0) {
            // An empty holder (the picture did not load) has no size to give: the display's size
            // stands in.
            const QSize size = Picture1->hasPicture() ? Picture1->size() : display;
            xx = size.width();
            yy = size.height();
            // The first composition had no size to work with and painted nothing; without this
            // the thumbnail would stay blank and the set button would write an empty canvas.
            if (!Image1->isHidden())
                composeOrDrop(curfile);
        }
    } else {
        xx = display.width();
        yy = display.height();
        m_history.setEditText(QString());
    }

    chk = sizeOptionFor(xx, yy);
    sx = xx;
    sy = yy;
    CheckList();
}

QString Form1::storedSettingsFile() const
{
    if (m_platform.readOnlyProgramFolder.isEmpty() || m_platform.fileSystem->fileExists(inifile))
        return inifile;
    const QString beside = trimBlanks(m_platform.readOnlyProgramFolder + QStringLiteral("/Pellavo.ini"));
    return m_platform.fileSystem->fileExists(beside) ? beside : inifile;
}

void Form1::readSettingsFile(const QString &path)
{
    // A file that cannot be opened reads as an empty one: no entries, every number 0.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        file.setFileName(QString());
    SettingsReader reader(file);
    const SettingsValues &values = reader.values();
    setSettingsState(values.state);
    {
        HistoryList::Batch batch(m_history);
        while (const std::optional<QString> entry = reader.nextPath())
            AddComboList(*entry);
    }
    // Only the file this run is going to replace needs keeping; one beside a read-only program
    // stays where it is anyway.
    if (reader.isDamaged() && path == inifile) {
        m_settingsDamaged = true;
        qWarning("pellavo: the settings file %s could not be read; it is kept as %s when the program ends",
                 qPrintable(path), qPrintable(damagedSettingsPath(path)));
    }

    // A position the list as loaded does not hold, negative ones included, names no entry.
    if (values.position < values.count)
        curfile =
            values.position >= 0 && values.position < m_history.count() ? m_history.entry(values.position) : QString();
    else
        curfile = wallfile;
    m_history.setEditText(curfile);
}

void Form1::setSettingsState(const SettingsState &state)
{
    r = state.r;
    g = state.g;
    b = state.b;
    xx = state.xx;
    yy = state.yy;
}

void Form1::commandLineStep()
{
    const std::optional<CommandLineWords> line = commandLineWords(m_platform.arguments);
    if (!line)
        return;
    for (const QString &word : line->words)
        AddComboList(word);
    curfile = line->current;
    m_history.setEditText(curfile);
}

void Form1::takeCommandLine(const QStringList &arguments)
{
    if (const std::optional<CommandLineWords> line = commandLineWords(arguments)) {
        for (const QString &word : line->words)
            AddComboList(word);
        // The last word is loaded when it names a file, as at start-up; otherwise the picture on
        // show stays.
        if (m_platform.fileSystem->fileExists(line->current))
            GetFile(line->current);
    }
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}
