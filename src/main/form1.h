#pragma once

#include "history/history_list.h"
#include "platform/platform.h"
#include "platform/shared_lookups.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

class Canvas;
class CommonDialog;
class ImageControl;
class PictureHolder;
class QAction;
class QCloseEvent;
class QComboBox;
class QDragMoveEvent;
class QDropEvent;
class QGroupBox;
class QMenu;
class QPushButton;

// The main window. It lives for the whole run and owns the program's state, the history box, the
// canvas and the picture holder. Its routines are spread over the subsystem folders: start-up in
// main/, composition in wallpaper/, the history and intake in history/.
class Form1 : public QMainWindow {
    Q_OBJECT
public:
    explicit Form1(const Platform &platform, QWidget *parent = nullptr);
    ~Form1() override;

    // State read and written directly by the settings dialog.
    qint32 xx = 0;
    qint32 yy = 0;
    qint16 r = 0;
    qint16 g = 0;
    qint16 b = 0;
    qint32 sx = 0;
    qint32 sy = 0;
    qint16 chk = 0;

    const QString &currentFile() const { return curfile; }
    const QString &wallpaperFile() const { return wallfile; }
    const QString &settingsFile() const { return inifile; }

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

    // The start-up sequence; runs once, before the window is first shown.
    void Form_Load();

    // Brings the picture commands in line with the history list and the thumbnail.
    void CheckList();

    // Makes a picture file the current picture and composes the wallpaper; never raises.
    void GetFile(QString FN);
    // Composes the canvas, then the thumbnail and the title; raises PictureError on failure.
    void SizeChange();

    // Shows the window centred on the screen, as the platform does for a new main window.
    void showCentred();

    // The desktop wallpaper buttons, saving a copy and the full-screen preview.
    void SetBtn_Click();
    void DelBtn_Click();
    void IDM_SAVE_Click();
    void Image1_Click();

    HistoryList &history() { return m_history; }

    // Adds a path, in its long form, unless an entry already begins with it (case ignored).
    void AddComboList(QString FN);
    // Puts the history list in sorted order through the sorting box Combo2.
    void SortComboList();
    void IDM_DELETE_Click();
    void IDM_CLEAR_Click();

    // The intake routes: the open dialog, Enter in the history box, a pick from its list, drops.
    void SelBtn_Click();
    void Combo1_KeyPress(int KeyAscii);
    void Combo1_Click();
    void OLEDragOver(QDragMoveEvent *event);
    void OLEDragDrop(QDropEvent *event);

    // Writes the settings file, then closes the settings dialog and the full-screen preview.
    void Form_unload();

    // The settings dialog and the full-screen preview while they are open; unloading the main
    // window closes them after the settings file is written.
    QPointer<QWidget> frmOptionsWindow;
    QPointer<QWidget> Form2Window;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void connectHistoryHandlers();
    void readSettingsFile();
    void commandLineStep();
    void createControls();
    void createMenus();
    void connectHandlers();
    // SizeChange under GetFile's error trap: a picture that cannot be composed leaves the history.
    void composeOrDrop(const QString &path);
    void dropPicture(const QString &path);
    void connectOptionsHandlers();
    void IDM_SET_Click();
    void connectWallpaperHandlers();
    void connectAboutHandlers();
    void IDM_TOPIC_Click();
    void IDM_ABOUT_Click();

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
    HistoryList m_history;

    QString curfile;
    QString wallfile;
    QString inifile;
};
