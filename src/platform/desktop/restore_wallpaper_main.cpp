// Started by the login entry Pellavo writes in an X11 session: shows the wallpaper bitmap on the root
// window again.
#include "platform/desktop/root_pixmap.h"

#include <QCoreApplication>
#include <QImageReader>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fputs("usage: pellavo-restore-wallpaper BITMAP\n", stderr);
        return 2;
    }
    QImageReader reader(arguments.at(1));
    const QImage picture = reader.read();
    if (picture.isNull()) {
        std::fprintf(stderr, "pellavo-restore-wallpaper: %s\n", qPrintable(reader.errorString()));
        return 1;
    }
    return RootPixmap::show(qEnvironmentVariable("DISPLAY"), picture) ? 0 : 1;
}
