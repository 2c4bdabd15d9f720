#include "main/start_up.h"

#include "main/form1.h"
#include "main/session_end.h"
#include "main/single_instance.h"
#include "main/start_picture.h"

#include "platform/program_info.h"
#include "platform/qt_translations.h"
#include "widgets/program_icon.h"

#include <QApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>

QStringList programWords(int argc, char *argv[])
{
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words << QFile::decodeName(argv[i]);
    return words;
}

void prepareApplication()
{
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
}

int runProgram(const Platform &platform, const QStringList &words)
{
    SingleInstance instance(platform.programFolder);
    if (instance.handOver(words))
        return 0;
    // Made before the window, which it outlives: a decode still running when the window has gone
    // is not waited for (below). The picture start-up is going to ask for decodes while the window
    // is made.
    PictureLoader loader;
    if (const std::optional<StartPicture> start = likelyStartPicture(platform))
        loader.prefetch(start->path, start->target, drawSizeFor(start->target.width(), start->target.height()));
    Form1 form(platform);
    form.setPictureLoader(&loader);
    instance.serve(form);
    SessionEnd sessionEnd(form);
    // The window shows once start-up has taken its picture in, as it always has; meanwhile the
    // event loop answers later starts and the session's signals.
    QObject::connect(&form, &Form1::startedUp, &form, [&form] { form.showCentred(); });
    form.Form_Load();
    const int code = QApplication::exec();
    // The settings are written by now. A decoder cannot be stopped, and a hostile picture can keep
    // one busy for many seconds; the program that closed must not linger for it.
    if (loader.anyThreadBusy()) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
