#include "main/start_up.h"

#include "main/form1.h"
#include "main/session_end.h"
#include "main/single_instance.h"

#include "platform/program_info.h"
#include "platform/qt_translations.h"
#include "widgets/program_icon.h"

#include <QApplication>
#include <QFile>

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
    Form1 form(platform);
    instance.serve(form);
    SessionEnd sessionEnd(form);
    form.Form_Load();
    form.showCentred();
    return QApplication::exec();
}
