// Shows the full-screen preview of a bitmap, as a click on the thumbnail does, on whatever platform
// the session gives, until it is ended: the display sessions read back what the monitor shows.
#include "platform/module1.h"
#include "wallpaper/form2.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QImage bitmap(QApplication::arguments().value(1));
    if (bitmap.isNull()) {
        std::fputs("usage: show_preview BITMAP\n", stderr);
        return 2;
    }
    QWidget owner;
    auto *preview = new Form2(bitmap, &owner, systemModule1());
    preview->showPreview();
    return QApplication::exec();
}
