// Runs what the set-wallpaper button runs, as a whole process and without a window: GetFile of a
// picture at a target size and fill colour, then the canvas's snapshot written as the BMP.
//
//   pellavo_compose [--times] PICTURE WIDTH HEIGHT COLOUR OUT.bmp
//   pellavo_compose --base      (start-up alone, for the program's base time and memory)
//
// With --times, standard error gets one line per step, "milliseconds<TAB>step", measured inside the
// process, the total from the start of main last.

#include "base/step_times.h"
#include "main/form1.h"
#include "main/real_platform.h"
#include "picture/bmp_file.h"
#include "picture/canvas.h"
#include "picture/picture_error.h"
#include "widgets/image_control.h"

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

void printTimes(const QElapsedTimer &sinceMain)
{
    const double total = sinceMain.nsecsElapsed() / 1e6;
    for (const auto &[step, ms] : StepTimes::totals())
        std::fprintf(stderr, "%.2f\t%s\n", ms, qPrintable(step));
    std::fprintf(stderr, "%.2f\t%s\n", total, "main, in all");
}

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    const bool times = argc > 1 && std::strcmp(argv[1], "--times") == 0;
    if (times) {
        StepTimes::enable();
        --argc;
        ++argv;
    }
    // The composition needs no screen; the offscreen platform spares the bench a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QApplication> app;
    {
        const StepTimes::Scope timing("Qt application");
        app = std::make_unique<QApplication>(argc, argv);
    }
    const QStringList args = QApplication::arguments().mid(1);

    std::unique_ptr<Form1> form;
    {
        const StepTimes::Scope timing("main window");
        form = std::make_unique<Form1>(realPlatform(QStringList()));
    }
    if (args.size() == 1 && args.first() == QLatin1String("--base")) {
        if (times)
            printTimes(sinceMain);
        return 0;
    }
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: pellavo_compose [--times] PICTURE WIDTH HEIGHT COLOUR OUT.bmp | --base\n");
        return 2;
    }
    bool okWidth = false, okHeight = false;
    form->state().xx = args.at(1).toInt(&okWidth);
    form->state().yy = args.at(2).toInt(&okHeight);
    const QColor colour = QColor::fromString(args.at(3));
    if (!okWidth || !okHeight || !colour.isValid()) {
        std::fprintf(stderr, "pellavo_compose: bad size or colour\n");
        return 2;
    }
    form->Picture2->setBackColor(colorValue(colour.red(), colour.green(), colour.blue()));

    {
        const StepTimes::Scope timing("GetFile, in all");
        form->GetFile(args.at(0));
        // The picture is decoded on a thread of its own; the composition is done once it is in.
        form->waitForPicture();
    }
    if (form->Image1->isHidden()) {
        std::fprintf(stderr, "pellavo_compose: the picture could not be composed\n");
        return 1;
    }
    try {
        const StepTimes::Scope timing("write the bitmap");
        saveBmp(form->Picture2->snapshot(), args.at(4));
    } catch (const PictureError &error) {
        std::fprintf(stderr, "pellavo_compose: %s\n", error.what());
        return 1;
    }
    if (times)
        printTimes(sinceMain);
    return 0;
}
