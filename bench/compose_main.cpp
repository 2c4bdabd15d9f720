// Runs what the set-wallpaper button runs, as a whole process and without a window: GetFile of a
// picture at a target size and fill colour, then the canvas's snapshot written as the BMP.
//
//   pellavo_compose PICTURE WIDTH HEIGHT COLOUR OUT.bmp
//   pellavo_compose --base      (start-up alone, for the program's base time and memory)

#include "main/form1.h"
#include "main/real_platform.h"
#include "picture/bmp_file.h"
#include "picture/canvas.h"
#include "widgets/image_control.h"
#include "picture/picture_error.h"

#include <QApplication>
#include <QColor>

#include <cstdio>

int main(int argc, char *argv[])
{
    // The composition needs no screen; the offscreen platform spares the bench a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments().mid(1);

    Form1 form(realPlatform(QStringList()));
    if (args.size() == 1 && args.first() == QLatin1String("--base"))
        return 0;
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: pellavo_compose PICTURE WIDTH HEIGHT COLOUR OUT.bmp | --base\n");
        return 2;
    }
    bool okWidth = false, okHeight = false;
    form.xx = args.at(1).toInt(&okWidth);
    form.yy = args.at(2).toInt(&okHeight);
    const QColor colour = QColor::fromString(args.at(3));
    if (!okWidth || !okHeight || !colour.isValid()) {
        std::fprintf(stderr, "pellavo_compose: bad size or colour\n");
        return 2;
    }
    form.Picture2->setBackColor(colorValue(colour.red(), colour.green(), colour.blue()));

    form.GetFile(args.at(0));
    if (form.Image1->isHidden()) {
        std::fprintf(stderr, "pellavo_compose: the picture could not be composed\n");
        return 1;
    }
    try {
        saveBmp(form.Picture2->snapshot(), args.at(4));
    } catch (const PictureError &error) {
        std::fprintf(stderr, "pellavo_compose: %s\n", error.what());
        return 1;
    }
    return 0;
}
