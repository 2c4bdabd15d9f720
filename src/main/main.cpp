#include "main/form1.h"
#include "main/real_platform.h"
#include "main/session_end.h"
#include "main/single_instance.h"
#include "platform/desktop/restore_mode.h"
#include "platform/program_info.h"
#include "platform/qt_translations.h"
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
    // Pellavo's own texts are Japanese in every locale, so Qt's buttons and dialogs must be too.
    loadQtTranslations();
    // Lets the desktop match the windows to the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.pellavo.Pellavo"));

    const Platform platform = realPlatform(words);
    // A start with the settings file of a window already open gives that window its words and ends.
    SingleInstance instance(platform.programFolder);
    if (instance.handOver(words))
        return 0;

    Form1 form(platform);
    instance.serve(form);
    SessionEnd sessionEnd(form);
    form.Form_Load();
    form.showCentred();
    return app.exec();
}
