#pragma once

#include "picture/picture_loader.h"
#include "platform/platform.h"
#include "platform/shared_lookups.h"
#include "state/edited_state.h"
#include "state/history_list.h"
#include "state/program_state.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

class Canvas;
class CommonDialog;
class HistoryBox;
class ImageControl;
class PictureHolder;
class QAction;
class QCloseEvent;
class QComboBox;
class QDragMoveEvent;
class QDropEvent;
class QGroupBox;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;

// The file-name patterns of every kind of picture the program reads, as the open dialog offers them.
QStringList pictureFilePatterns();

// The main window. It lives for the whole run and owns the program's state, the history box, the
// canvas and the picture holder. Its routines are spread over main/form1_*.cpp by subject; the
// declarations below are grouped by the file that defines them.
class Form1 : public QMainWindow, public EditedState {
    Q_OBJECT

    // main/form1.cpp: the window with its controls and menus, and the command states.
public:
    explicit Form1(const Platform &platform, QWidget *parent = nullptr);
    ~Form1() override;

    // The state record (xx, yy, r, g, b, sx, sy, chk, curfile), which the settings dialog edits.
    ProgramState &state() override { return m_state; }
    const ProgramState &state() const { return m_state; }
    const QString &currentFile() const { return m_state.curfile; }
    const QString &wallpaperFile() const { return wallfile; }
    const QString &settingsFile() const { return inifile; }
    HistoryList &history() { return m_history; }
    // The history box's edit text.
    QString editText() const;
    void setEditText(const QString &text);

    // Controls and menu items, under their designer names.
    CommonDialog *CommonDialog1 = nullptr;
    CommonDialog *CommonDialog2 = nullptr;
    Canvas *Picture2 = nullptr;
    PictureHolder *Picture1 = nullptr;
    QPushButton *ExitBtn = nullptr;
    QPushButton *DelBtn = nullptr;
    QGroupBox *Frame1 = nullptr;
    QComboBox *Combo2 = nullptr;
    QComboBox *Combo1 = nullptr;
    QGroupBox *Frame2 = nullptr;
    ImageControl *Image1 = nullptr;
    QPushButton *SelBtn = nullptr;
    QPushButton *SetBtn = nullptr;
    // Shown over the thumbnail while a picture takes long to decode.
    QProgressBar *LoadingBar = nullptr;

    QMenu *IDM_FILE = nullptr;
    QAction *IDM_OPEN = nullptr;
    QAction *IDM_SAVE = nullptr;
    QAction *separator01 = nullptr;
    QAction *IDM_EXIT = nullptr;
    QMenu *IDM_OPTION = nullptr;
    QAction *IDM_SET = nullptr;
    QAction *separator02 = nullptr;
    QAction *IDM_SORT = nullptr;
    QAction *IDM_DELETE = nullptr;
    QAction *IDM_CLEAR = nullptr;
    QMenu *IDM_HELP = nullptr;
    QAction *IDM_TOPIC = nullptr;
    QAction *IDM_ABOUT = nullptr;

    // The settings dialog and the full-screen preview while they are open; unloading the main
    // window closes them after the settings file is written.
    QPointer<QWidget> frmOptionsWindow;
    QPointer<QWidget> Form2Window;

    // Brings the picture commands in line with the history list and the thumbnail.
    void CheckList();
    // Shows the window centred on the screen, as the platform does for a new main window.
    void showCentred();

    // How much larger than designed the controls are laid out, for the font (1 at the design font).
    double layoutScale() const { return m_layoutScale; }

private:
    void createControls();
    void layOut();
    void describeControls();
    void createMenus();
    void connectHandlers();
    void createLoading();

    // main/form1_load.cpp: the start-up sequence, reading the settings file, the command line.
public:
    // Runs once, before the window is first shown. Its last steps wait for the current picture to
    // be decoded; startedUp() says when they are done, which is when the window may be shown.
    void Form_Load();
    // The command line of a later start of the program, which handed it over and ended: its words
    // enter the history as the command line's do at start-up, the last is loaded, and the window
    // comes to the front (once start-up is done, when it comes during start-up).
    void takeCommandLine(const QStringList &arguments);

private:
    // The file start-up reads: the settings file, or while there is none yet in the per-user folder,
    // the one left beside a program whose folder cannot be written.
    QString storedSettingsFile() const;
    void readSettingsFile(const QString &path);
    void commandLineStep();
    // The start-up sequence from the picture's size on, once the picture is in the holder.
    void finishLoad(QSize display);

Q_SIGNALS:
    // The start-up sequence has ended.
    void startedUp();

    // main/form1_unload.cpp: writing the settings file and closing the other windows.
public:
    // Writes the settings file, then closes the settings dialog and the full-screen preview.
    void Form_unload();
    // Writes the settings file as the window stands; a file that start-up could not read is kept
    // aside first. Failures are reported on standard error only.
    void saveSettings();

protected:
    void closeEvent(QCloseEvent *event) override;

    // main/form1_compose.cpp: loading the current picture and composing the wallpaper.
public:
    // Makes a picture file the current picture and composes the wallpaper; never raises. The edit
    // text shows the path at once; the picture is decoded away from the window's thread, and all
    // the rest (the holder, curfile, the thumbnail, the title, the command states, or the path
    // leaving the history) happens when it is handed back. A newer call replaces an older one
    // still decoding.
    void GetFile(QString FN);
    // True while a picture asked for by GetFile has not been handed back.
    bool isLoadingPicture() const;
    // Waits until the picture asked for is decoded and taken in (for tests and start-up).
    void waitForPicture();
    // Decodes with this loader instead of the window's own; before Form_Load.
    void setPictureLoader(PictureLoader *loader);
    // Composes the canvas, then the thumbnail and the title; raises PictureError on failure.
    void SizeChange() override;
    void setCanvasBackColor(ColorValue color) override;

private:
    // SizeChange under GetFile's error trap: a picture that cannot be composed leaves the history.
    void composeOrDrop(const QString &path);
    void dropPicture(const QString &path);
    // GetFile's second half, with the decoded picture or the reason there is none.
    void pictureArrived(PictureLoader::Outcome outcome);
    // The held picture at the size it is drawn at, made on a thread of its own (a JPEG is decoded
    // again at the scale the size needs) while the window goes on painting and answering.
    QImage sourceAway(QSize drawn);
    // A command run once the picture being decoded (if any) is taken in, so that commands act in
    // the order the user gave them; one `onPicture` acts on that picture itself, and is dropped
    // when it never comes. A newer pick replaces the picture they wait for.
    void whenLoaded(std::function<void()> command, bool onPicture);
    // The commands that waited, once no picture decodes.
    void runWaitingCommands();
    void showLoadingLater();
    void endLoading();

    // main/form1_wallpaper.cpp: the desktop wallpaper buttons, saving a copy, the preview.
public:
    void SetBtn_Click();
    void DelBtn_Click();
    void IDM_SAVE_Click();
    void Image1_Click();

private:
    void connectWallpaperHandlers();

    // main/form1_history.cpp: the history list's routines and commands.
public:
    // Adds a path, in its long form, unless it is listed already or is the folder of a listed entry
    // (letter case ignored on file systems that ignore it).
    void AddComboList(QString FN);
    // Puts the history list in sorted order through the sorting box Combo2.
    void SortComboList();
    void IDM_DELETE_Click();
    void IDM_CLEAR_Click();

    // main/form1_intake.cpp: the intake routes: the open dialog, Enter in the history box, a
    // pick from its list, drops.
public:
    void SelBtn_Click();
    void Combo1_KeyPress(int KeyAscii);
    void Combo1_Click();
    void OLEDragOver(QDragMoveEvent *event);
    void OLEDragDrop(QDropEvent *event);

private:
    void connectHistoryHandlers();

    // main/form1_options.cpp: opening the settings dialog.
private:
    void connectOptionsHandlers();
    void IDM_SET_Click();

    // main/form1_about.cpp: help topics and the About box.
private:
    void connectAboutHandlers();
    void IDM_TOPIC_Click();
    void IDM_ABOUT_Click();

    // The window's own data.
private:
    // While it lives, the paths taken in share the lookups of their folders: for the many paths of
    // start-up or of one drop, which the file system does not see change in between.
    class SharingLookups {
    public:
        explicit SharingLookups(Form1 &form)
            : m_form(form)
            , m_shared(*form.m_platform.fileSystem)
            , m_previous(form.m_pathLookups)
        {
            if (!m_previous)
                m_form.m_pathLookups = &m_shared;
        }
        ~SharingLookups() { m_form.m_pathLookups = m_previous; }
        SharingLookups(const SharingLookups &) = delete;
        SharingLookups &operator=(const SharingLookups &) = delete;

    private:
        Form1 &m_form;
        SharedFolderLookups m_shared;
        const FileSystem *m_previous;
    };
    // Where ChangeLongfile looks paths up.
    const FileSystem &pathLookups() const { return m_pathLookups ? *m_pathLookups : *m_platform.fileSystem; }

    Platform m_platform;
    const FileSystem *m_pathLookups = nullptr;
    ProgramState m_state;
    HistoryList m_history;
    HistoryBox *m_historyBox = nullptr;
    double m_layoutScale = 1;
    PictureLoader *m_loader = nullptr;
    // The picture just taken in, already scaled to the size it is drawn at; the composition that
    // follows takes it instead of scaling the picture itself.
    QImage m_drawn;
    struct WaitingCommand {
        bool onPicture;
        std::function<void()> run;
    };
    std::deque<WaitingCommand> m_waiting;
    // While sourceAway() works on the held picture, a picture handed back waits here to take its place.
    bool m_composing = false;
    std::shared_ptr<PictureLoader::Outcome> m_arrivedWhileComposing;
    // Off from Form_Load until its last step.
    bool m_startedUp = true;
    // Shows that a picture takes long to decode; the busy cursor is on while LoadingBar shows.
    QTimer *m_loadingTimer = nullptr;
    bool m_loadingShown = false;

    QString wallfile;
    QString inifile;
    // Start-up found a settings file it could not read at inifile; it is kept aside before the
    // first write replaces it.
    bool m_settingsDamaged = false;
};
