#include "bench_platform.h"
#include "state/long_path.h"
#include "platform/file_system.h"
#include "main/form1.h"
#include "state/settings_file.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// A program folder as Pellavo leaves it after composing for 1024 × 768: the settings file with
// `count` stored paths to empty files in a tree below the folder, the current picture not among them,
// so that start-up loads the wallpaper bitmap of that size.
QStringList makeProgramFolder(const QString &folder, int count)
{
    const QStringList paths = count > 0 ? makeFileTree(folder + QStringLiteral("/pictures"), count) : QStringList();
    QImage bitmap(1024, 768, QImage::Format_RGB32);
    bitmap.fill(Qt::darkCyan);
    bitmap.save(folder + QStringLiteral("/PV_saved.bmp"));
    QFile ini(folder + QStringLiteral("/Pellavo.ini"));
    ProgramState state;
    state.xx = 1024;
    state.yy = 768;
    if (!ini.open(QIODevice::WriteOnly) || ini.write(formatSettings(paths, state)) < 0)
        qFatal("cannot write %s", qPrintable(ini.fileName()));
    return paths;
}

} // namespace

// Start-up with a long stored history: the time of Form_Load against the floor of looking up every
// prefix of every stored path once, and against a start-up with an empty history.
//
//   bench_startup [COUNT]                      the table, for 1,000, 10,000 and 100,000 paths or COUNT
//   bench_startup --make-folder FOLDER COUNT   only makes such a program folder, for bench_first_window
int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--make-folder") == 0) {
        makeProgramFolder(QFile::decodeName(argv[2]), QString::fromLocal8Bit(argv[3]).toInt());
        return 0;
    }
    const QList<int> sizes =
        argc > 1 ? QList<int>{QString::fromLocal8Bit(argv[1]).toInt()} : QList<int>{1000, 10000, 100000};

    // Form_Load alone, without building the window.
    auto loadMs = [](const QString &folder, int runs) {
        double best = 1e300;
        for (int i = 0; i < runs; ++i) {
            Form1 form(benchPlatform(folder));
            best = std::min(best, bestOf(1, [&] { form.Form_Load(); }));
        }
        return best;
    };

    QTemporaryDir empty;
    makeProgramFolder(empty.path(), 0);
    const double emptyMs = loadMs(empty.path(), 5);
    std::printf("empty start-up (Form_Load): %.2f ms\n", emptyMs);
    std::printf("goal: Form_Load within 1.5 × (lstat floor + empty start-up)\n");
    std::printf("%8s %12s %12s %12s %12s %8s %10s  %s\n", "paths", "Form_Load", "lstat floor", "expansion", "goal",
                "ratio", "ms/1000", "verdict");

    for (int n : sizes) {
        QTemporaryDir folder;
        const QStringList paths = makeProgramFolder(folder.path(), n);

        // Interleaved rounds, best of each, so that a busy machine hurts all three alike.
        PosixFileSystem fileSystem;
        double floorMs = 1e300, formMs = 1e300, expandMs = 1e300;
        for (int round = 0; round < 5; ++round) {
            floorMs = std::min(floorMs, bestOf(1, [&] { lstatEveryPrefix(paths); }));
            expandMs = std::min(expandMs, bestOf(1, [&] {
                                    for (const QString &path : paths) {
                                        QString copy = path;
                                        ChangeLongfile(copy, fileSystem);
                                    }
                                }));
            formMs = std::min(formMs, loadMs(folder.path(), 1));
        }
        const double goal = 1.5 * (floorMs + emptyMs);
        std::printf("%8d %9.1f ms %9.1f ms %9.1f ms %9.1f ms %8.2f %10.2f  %s\n", n, formMs, floorMs, expandMs, goal,
                    formMs / (floorMs + emptyMs), formMs * 1000.0 / n, formMs <= goal ? "PASS" : "FAIL");
        std::fflush(stdout);
    }
    return 0;
}
