// Shows the program's windows on whatever platform the session gives, until it is ended, so that the
// display sessions can read back what the monitor shows:
//   show_windows preview BITMAP   the full-screen preview of a bitmap, as a click on the thumbnail shows it
//   show_windows dialogs          the main window with the settings dialog and the About box open
//   show_windows display-size     prints the display size and the primary screen's pixel ratio, and ends
#include "main/form1.h"
#include "main/real_platform.h"
#include "main/start_up.h"
#include "platform/module1.h"
#include "preview/form2.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    prepareApplication();
    const QStringList arguments = QApplication::arguments();
    if (arguments.value(1) == u"preview") {
        const QImage bitmap(arguments.value(2));
        if (bitmap.isNull())
            return 2;
        QWidget owner;
        auto *preview = new Form2(bitmap, &owner, systemModule1());
        preview->showPreview();
        return QApplication::exec();
    }
    if (arguments.value(1) == u"display-size") {
        const QSize size = systemModule1().displaySize();
        std::printf("%dx%d %.4f\n", size.width(), size.height(), systemModule1().screenPixelRatio());
        return 0;
    }
    if (arguments.value(1) == u"dialogs") {
        Form1 form(realPlatform({}));
        form.Form_Load();
        form.showCentred();
        form.IDM_SET->trigger();
        // The About box is modal: it runs its own loop until the program is ended.
        QTimer::singleShot(0, form.IDM_ABOUT, &QAction::trigger);
        return QApplication::exec();
    }
    std::fputs("usage: show_windows preview BITMAP | dialogs | display-size\n", stderr);
    return 2;
}
