#include "main/form1.h"
#include "main/real_platform.h"
#include "platform/desktop/restore_mode.h"
#include "platform/program_info.h"
#include "widgets/program_icon.h"

#include <QApplication>
#include <QFile>

int main(int argc, char *argv[])
{
    // Started by the X11 login entry: show the wallpaper again and end, with no window.
    if (const auto restored = RestoreMode::runIfRequested(argc, argv))
        return *restored;
    // Every word after the program's name is a picture path. Qt would take a file called "-reverse"
    // or "-style" for one of its own options and swallow it, so it sees the program's name alone.
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words << QFile::decodeName(argv[i]);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellavo"));
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                            .arg(ProgramInfo::versionMajor())
                                            .arg(ProgramInfo::versionMinor())
                                            .arg(ProgramInfo::versionRevision()));
    QApplication::setWindowIcon(programIcon());
    // Lets the desktop match the windows to the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.pellavo.Pellavo"));

    Form1 form(realPlatform(words));
    form.Form_Load();
    form.showCentred();
    return app.exec();
}
