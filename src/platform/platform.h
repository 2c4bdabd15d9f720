#pragma once

#include <QString>
#include <QStringList>

class DesktopWallpaper;
class DialogService;
class FileSystem;
class HelpViewer;
class MessageService;
class Module1;

// Everything the windows take from the system, handed in at construction. The real services are the
// defaults; tests fill it with stand-ins.
struct Platform {
    FileSystem *fileSystem = nullptr;
    DialogService *dialogs = nullptr;
    MessageService *messages = nullptr;
    Module1 *module1 = nullptr;
    DesktopWallpaper *desktop = nullptr;
    QString programFolder;
    // The executable's folder when it cannot be written and programFolder is the per-user folder
    // instead; empty otherwise.
    QString readOnlyProgramFolder;
    QStringList arguments; // command-line words after the program's name
    HelpViewer *help = nullptr;
    QString installedDataFolder; // where an installed program finds its help file
    // Every picture load is waited for before the routine that asked for it returns, for tests and
    // benchmarks that read the window right after; the program itself never waits.
    bool picturesWait = false;
};
