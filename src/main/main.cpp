#include "main/real_platform.h"
#include "main/start_up.h"
#include "platform/desktop/restore_mode.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Started by the X11 login entry: show the wallpaper again and end, with no window.
    if (const auto restored = RestoreMode::runIfRequested(argc, argv))
        return *restored;
    // Every word after the program's name is a picture path. Qt would take a file called "-reverse"
    // or "-style" for one of its own options and swallow it, so it sees the program's name alone.
    const QStringList words = programWords(argc, argv);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    prepareApplication();
    return runProgram(realPlatform(words), words);
}
