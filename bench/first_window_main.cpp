// The time to Pellavo's first shown window, as a whole process: its own start-up, with a program
// folder of the benchmark's choosing (the settings file and the wallpaper bitmap are read from
// there), ending right after the window's first paint. bench_bare_window is the yardstick.
//
//   bench_first_window FOLDER

#include "first_paint.h"
#include "main/real_platform.h"
#include "main/start_up.h"

#include <QApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_first_window FOLDER\n");
        return 2;
    }
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    FirstPaint firstPaint;
    app.installEventFilter(&firstPaint);

    prepareApplication();
    Platform platform = realPlatform({});
    platform.programFolder = QFile::decodeName(argv[1]);
    return runProgram(platform, {});
}
