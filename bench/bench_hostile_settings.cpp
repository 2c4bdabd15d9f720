#include "bench_platform.h"
#include "main/form1.h"
#include "state/settings_file.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

// Start-up of the whole program on settings files of 2 GB: one endless line of NUL bytes, and a valid
// entry followed by junk. Each runs as a process of its own, whose time and peak memory are set
// beside those of a start-up with an empty history. Goal: within a few MiB of it, under 1 s.
// Beside them a legitimate but enormous history, 10^6 stored paths (34 MB): every entry kept, under
// 2 s and 300 MiB (bench_first_window on the folder it leaves with --keep gives the time to the
// first window).
namespace {

struct Run {
    double ms = 0;
    double peakMiB = 0;
};

// Runs this program on the folder and waits: the wall time and the child's peak resident memory.
Run runChild(const QString &folder)
{
    QByteArray self(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", self.data(), size_t(self.size() - 1));
    self.truncate(length > 0 ? length : 0);
    const QByteArray path = QFile::encodeName(folder);
    char mode[] = "--start";
    std::vector<char *> argv{self.data(), mode, const_cast<char *>(path.constData()), nullptr};
    QElapsedTimer timer;
    timer.start();
    // The child's notes on standard error (the damaged file it keeps) would only clutter the table.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int started = posix_spawn(&pid, self.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        qFatal("cannot start %s", self.constData());
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("the start-up on %s failed", path.constData());
    return {ms, double(usage.ru_maxrss) / 1024.0};
}

void writeSparse(const QString &path, const QByteArray &head, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(head) != head.size()
        || (size > head.size() && !file.resize(size)))
        qFatal("cannot make %s", qPrintable(path));
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--start") == 0) {
        Form1 form(benchPlatform(QFile::decodeName(argv[2])));
        form.Form_Load();
        return 0;
    }
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    constexpr qint64 Size = qint64(2) << 30;

    QTemporaryDir empty, endless, junk, million;
    writeSparse(empty.filePath(QStringLiteral("Pellavo.ini")), " 0  0  0  0  0  1024  768 \r\n", 0);
    writeSparse(endless.filePath(QStringLiteral("Pellavo.ini")), QByteArray(), Size);
    const QString picture = junk.filePath(QStringLiteral("sea.bmp"));
    QImage(64, 48, QImage::Format_RGB32).save(picture);
    writeSparse(junk.filePath(QStringLiteral("Pellavo.ini")),
                " 2  0  0  0  0  1024  768 \r\n" + QFile::encodeName(picture) + "\r\n", Size);
    {
        // Written a line at a time: the parent's own peak would otherwise show in the children's
        // (a spawned child starts with the peak of the process it came from).
        constexpr int Entries = 1000000;
        QFile file(million.filePath(QStringLiteral("Pellavo.ini")));
        SettingsValues first{Entries, Entries, {}};
        first.state.xx = 1024;
        first.state.yy = 768;
        if (!file.open(QIODevice::WriteOnly) || file.write(settingsFirstLine(first)) < 0)
            qFatal("cannot make %s", qPrintable(file.fileName()));
        for (int i = 0; i < Entries; ++i)
            file.write("/home/user/Pictures/p" + QByteArray::number(i).rightJustified(7, '0') + ".jpg\r\n");
    }

    const QList<std::pair<const char *, QString>> cases{{"empty history", empty.path()},
                                                        {"2 GB of NUL bytes", endless.path()},
                                                        {"an entry, then 2 GB of junk", junk.path()},
                                                        {"10^6 stored paths (34 MB)", million.path()}};
    // The cases take turns run by run, so that the machine's drift touches them alike.
    QList<Run> best(cases.size(), Run{1e300, 0});
    for (int run = 0; run < runs; ++run)
        for (qsizetype i = 0; i < cases.size(); ++i) {
            const Run r = runChild(cases.at(i).second);
            best[i].ms = std::min(best[i].ms, r.ms);
            best[i].peakMiB = std::max(best[i].peakMiB, r.peakMiB);
        }
    std::printf("%-30s %10s %10s %12s\n", "settings file", "best ms", "peak MiB", "beyond empty");
    for (qsizetype i = 0; i < cases.size(); ++i)
        std::printf("%-30s %10.1f %10.1f %9.1f MiB\n", cases.at(i).first, best[i].ms, best[i].peakMiB,
                    best[i].peakMiB - best[0].peakMiB);
    {
        Form1 form(benchPlatform(million.path()));
        form.Form_Load();
        std::printf("10^6 stored paths: %d entries kept\n", form.history().count());
    }
    std::printf("goal: within a few MiB of an empty start-up, under 1000 ms; 10^6 paths under 2000 ms and 300 MiB\n");
    return 0;
}
