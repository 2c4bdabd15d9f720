/*
 * Builds temporary folders with a settings file and a small bitmap, starts a Form1 on each and
 * prints one table row per history size. The empty start-up is timed first, since each row's goal
 * and ratio are computed from it. For each size the generated paths are written to Pellavo.ini
 * through formatSettings, and five rounds then time the lstat floor, ChangeLongfile alone and
 * Form_Load. A missed goal only shows in the numbers; the exit code stays 0.
 */
#include "bench_platform.h"
#include "history/long_path.h"
#include "platform/file_system.h"
#include "main/form1.h"
#include "main/settings_file.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>

// Start-up with a long stored history: the time of Form_Load against the floor of looking up every
// prefix of every stored path once, and against a start-up with an empty history.
int main(int argc, char *argv[])
{
    // Qt picks its platform plugin while QApplication is constructed, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QList<int> sizes =
        argc > 1 ? QList<int>{QString::fromLocal8Bit(argv[1]).toInt()} : QList<int>{1000, 10000, 100000};

    // Form_Load alone, without building the window.
    auto loadMs = [](const QString &folder, int runs) {
        double best = 1e300;
        for (int i = 0; i < runs; ++i) {
            // A new form for each run, built outside the timed call, so that each Form_Load starts
            // from a fresh object.
            Form1 form(benchPlatform(folder));
            best = std::min(best, bestOf(1, [&] { form.Form_Load(); }));
        }
        return best;
    };

    QTemporaryDir empty;
    QImage(64, 48, QImage::Format_RGB32).save(empty.filePath(QStringLiteral("PV_saved.bmp")));
    QFile emptyIni(empty.filePath(QStringLiteral("Pellavo.ini")));
    emptyIni.open(QIODevice::WriteOnly);
    emptyIni.write(formatSettings({}, QString(), {0, 0, 0, 1024, 768}));
    emptyIni.close();
    const double emptyMs = loadMs(empty.path(), 5);
    std::printf("empty start-up: %.2f ms\n", emptyMs);
    std::printf("%8s %12s %12s %12s %12s %8s %10s\n", "paths", "Form_Load", "lstat floor", "expansion", "goal", "ratio",
                "ms/1000");

    for (int n : sizes) {
        QTemporaryDir folder;
        const QStringList paths = makeFileTree(folder.filePath(QStringLiteral("pictures")), n);
        // The same bitmap as in the empty folder, so that it cannot account for a difference
        // between the two start-ups.
        QImage(64, 48, QImage::Format_RGB32).save(folder.filePath(QStringLiteral("PV_saved.bmp")));
        QFile ini(folder.filePath(QStringLiteral("Pellavo.ini")));
        ini.open(QIODevice::WriteOnly);
        ini.write(formatSettings(paths, QString(), {0, 0, 0, 1024, 768}));
        ini.close();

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
        // With a floor of 200 ms and an empty start-up of 10 ms the goal is 310 ms. The ratio
        // column takes the empty start-up off first, so meeting the goal means a ratio of at most
        // 1.5.
        const double goal = 1.5 * floorMs + emptyMs;
        std::printf("%8d %9.1f ms %9.1f ms %9.1f ms %9.1f ms %8.2f %10.2f\n", n, formMs, floorMs, expandMs, goal,
                    (formMs - emptyMs) / floorMs, formMs * 1000.0 / n);
        std::fflush(stdout);
    }
    return 0;
}
