#pragma once

#include "history/history_list.h"
#include "main/settings_file.h"
#include "platform/platform.h"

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
// canvas and the picture holder. Its routines live in the folder of the subsystem they belong to;
// the declarations below are grouped by the file that defines them.
class Form1 : public QMainWindow {
    Q_OBJECT

    // main/form1.cpp: the window with its controls and menus, and the command states.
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
    HistoryList &history() { return m_history; }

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

    // The settings dialog and the full-screen preview while they are open; unloading the main
    // window closes them after the settings file is written.
    QPointer<QWidget> frmOptionsWindow;
    QPointer<QWidget> Form2Window;

    // Brings the picture commands in line with the history list and the thumbnail.
    void CheckList();
    // Shows the window centred on the screen, as the platform does for a new main window.
    void showCentred();

private:
    // Builds the controls and returns the history box, which the history list wraps.
    QComboBox *createControls();
    void createMenus();
    void connectHandlers();

    // main/form1_load.cpp: the start-up sequence, reading the settings file, the command line.
public:
    // Runs once, before the window is first shown.
    void Form_Load();
    // The command line of a later start of the program, which handed it over and ended: its words
    // enter the history as the command line's do at start-up, the last is loaded, and the window
    // comes to the front.
    void takeCommandLine(const QStringList &arguments);

private:
    // The file start-up reads: the settings file, or while there is none yet in the per-user folder,
    // the one left beside a program whose folder cannot be written.
    QString storedSettingsFile() const;
    void readSettingsFile(const QString &path);
    // The one place where the settings file's state enters the public variables.
    void setSettingsState(const SettingsState &state);
    void commandLineStep();

    // main/form1_unload.cpp: writing the settings file and closing the other windows.
public:
    // Writes the settings file, then closes the settings dialog and the full-screen preview.
    void Form_unload();
    // Writes the settings file as the window stands; a file that start-up could not read is kept
    // aside first. Failures are reported on standard error only.
    void saveSettings();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The one place where the public variables are gathered for the settings file.
    SettingsState settingsState() const;

    // wallpaper/form1_compose.cpp: loading the current picture and composing the wallpaper.
public:
    // Makes a picture file the current picture and composes the wallpaper; never raises.
    void GetFile(QString FN);
    // Composes the canvas, then the thumbnail and the title; raises PictureError on failure.
    void SizeChange();

private:
    // SizeChange under GetFile's error trap: a picture that cannot be composed leaves the history.
    void composeOrDrop(const QString &path);
    void dropPicture(const QString &path);

    // wallpaper/form1_wallpaper.cpp: the desktop wallpaper buttons, saving a copy, the preview.
public:
    void SetBtn_Click();
    void DelBtn_Click();
    void IDM_SAVE_Click();
    void Image1_Click();

private:
    void connectWallpaperHandlers();

    // history/form1_history.cpp: the history list's routines and commands.
public:
    // Adds a path, in its long form, unless an entry already begins with it (letter case ignored on
    // file systems that ignore it).
    void AddComboList(QString FN);
    // Puts the history list in sorted order through the sorting box Combo2.
    void SortComboList();
    void IDM_DELETE_Click();
    void IDM_CLEAR_Click();

    // history/form1_intake.cpp: the intake routes: the open dialog, Enter in the history box, a
    // pick from its list, drops.
public:
    void SelBtn_Click();
    void Combo1_KeyPress(int KeyAscii);
    void Combo1_Click();
    void OLEDragOver(QDragMoveEvent *event);
    void OLEDragDrop(QDropEvent *event);

private:
    void connectHistoryHandlers();

    // options/form1_options.cpp: opening the settings dialog.
private:
    void connectOptionsHandlers();
    void IDM_SET_Click();

    // about/form1_about.cpp: help topics and the About box.
private:
    void connectAboutHandlers();
    void IDM_TOPIC_Click();
    void IDM_ABOUT_Click();

    // The window's own data.
private:
    Platform m_platform;
    HistoryList m_history;

    QString curfile;
    QString wallfile;
    QString inifile;
    // Start-up found a settings file it could not read at inifile; it is kept aside before the
    // first write replaces it.
    bool m_settingsDamaged = false;
};
