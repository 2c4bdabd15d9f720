#include "main/form1.h"
#include "platform/program_info.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellavo"));
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                            .arg(ProgramInfo::versionMajor())
                                            .arg(ProgramInfo::versionMinor())
                                            .arg(ProgramInfo::versionRevision()));
    Q_INIT_RESOURCE(pellavo);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pellavo/pellavo.xpm")));
    // Lets the desktop match the windows to the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.pellavo.Pellavo"));

    Form1 form(realPlatform(QApplication::arguments().mid(1)));
    form.Form_Load();
    form.showCentred();
    return app.exec();
}
