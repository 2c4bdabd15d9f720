#include "format_pictures.h"

#include <QDir>
#include <QGuiApplication>

// Makes the pictures of the newer kinds once, for every test that composes them.
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QString folder = formatPicturesFolder();
    if (!QDir(folder).removeRecursively() || !QDir().mkpath(folder))
        qFatal("cannot make %s", qPrintable(folder));
    makeFormatPictures(folder);
    return 0;
}
