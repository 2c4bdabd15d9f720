#include "main/form1.h"

#include "main/command_line.h"
#include "state/settings_file.h"
#include "state/size_option.h"
#include "state/composition.h"
#include "base/blanks.h"
#include "picture/canvas.h"
#include "widgets/image_control.h"
#include "platform/file_system.h"
#include "platform/module1.h"
#include "picture/picture_holder.h"

#include <QBuffer>
#include <QFile>

void Form1::Form_Load()
{
    const FileSystem &fileSystem = *m_platform.fileSystem;
    const SharingLookups sharing(*this);
    const QSize display = m_platform.module1->displaySize();

    m_state.r = m_state.g = m_state.b = 0;
    m_state.xx = m_state.yy = 0;

    wallfile = trimBlanks(m_platform.programFolder + QStringLiteral("/PV_saved.bmp"));
    inifile = trimBlanks(m_platform.programFolder + QStringLiteral("/Pellavo.ini"));

    const QString stored = storedSettingsFile();
    if (fileSystem.fileExists(stored)) {
        readSettingsFile(stored);
        // A size the canvas cannot take would make every picture chosen fail to compose and leave
        // the history, at every run; 0 x 0 stands for the picture's own size.
        if (!(m_state.xx == 0 && m_state.yy == 0) && !composableSize(m_state.xx, m_state.yy)) {
            m_state.xx = display.width();
            m_state.yy = display.height();
        }
        if (!fileSystem.fileExists(m_state.curfile)) {
            m_state.curfile = wallfile;
            m_state.xx = display.width();
            m_state.yy = display.height();
        }
    } else {
        m_state.curfile = wallfile;
        m_state.xx = display.width();
        m_state.yy = display.height();
    }

    commandLineStep();

    m_startedUp = false;
    if (fileSystem.fileExists(m_state.curfile)) {
        setCanvasBackColor(m_state.fillColor());
        GetFile(m_state.curfile);
        whenLoaded([this, display] { finishLoad(display); }, false);
        return;
    }
    m_state.xx = display.width();
    m_state.yy = display.height();
    setEditText(QString());
    finishLoad(display);
}

void Form1::finishLoad(QSize display)
{
    if (m_state.xx == 0 && m_state.yy == 0) {
        // An empty holder (the picture did not load) has no size to give: the display's size
        // stands in.
        const QSize size = Picture1->hasPicture() ? Picture1->size() : display;
        m_state.xx = size.width();
        m_state.yy = size.height();
        // The first composition had no size to work with and painted nothing; without this
        // the thumbnail would stay blank and the set button would write an empty canvas.
        if (!Image1->isHidden())
            composeOrDrop(m_state.curfile);
    }

    m_state.chk = sizeOptionFor(m_state.xx, m_state.yy);
    m_state.sx = m_state.xx;
    m_state.sy = m_state.yy;
    CheckList();
    m_startedUp = true;
    Q_EMIT startedUp();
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
    // A file that cannot be opened reads as an empty one: no entries, every number 0. It is there
    // all the same, so it counts as damaged: it is kept aside rather than written over.
    QFile file(path);
    QBuffer nothing;
    QIODevice *device = &file;
    bool damaged = false;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        damaged = true;
        nothing.open(QIODevice::ReadOnly);
        device = &nothing;
    }
    {
        HistoryList::Batch batch(m_history);
        damaged =
            readSettings(*device, m_state, m_history, wallfile, [this](const QString &entry) { AddComboList(entry); })
            || damaged;
    }
    // Only the file this run is going to replace needs keeping; one beside a read-only program
    // stays where it is anyway.
    if (damaged && path == inifile) {
        m_settingsDamaged = true;
        qWarning("pellavo: the settings file %s could not be read; it is kept as %s when the program ends",
                 qPrintable(path), qPrintable(damagedSettingsPath(path)));
    }
    setEditText(m_state.curfile);
}

void Form1::commandLineStep()
{
    const std::optional<CommandLineWords> line = commandLineWords(m_platform.arguments);
    if (!line)
        return;
    for (const QString &word : line->words)
        AddComboList(word);
    m_state.curfile = line->current;
    setEditText(m_state.curfile);
}

void Form1::takeCommandLine(const QStringList &arguments)
{
    const std::optional<CommandLineWords> line = commandLineWords(arguments);
    // The words enter the history at once, after start-up's own, so that a session ending now keeps
    // them; loading the last one and coming to the front wait until start-up is done.
    if (line)
        for (const QString &word : line->words)
            AddComboList(word);
    const QString current = line ? line->current : QString();
    auto rest = [this, current] {
        // The last word is loaded when it names a file, as at start-up; otherwise the picture on
        // show stays.
        if (!current.isEmpty() && m_platform.fileSystem->fileExists(current))
            GetFile(current);
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        activateWindow();
    };
    if (m_startedUp)
        rest();
    else
        m_waiting.push_back({false, rest});
}
