/*
 * Supplies what the benchmarks share: a platform built on real services, a tree of files to look
 * up, a floor to measure path lookups against, and a timer that keeps the fastest run. The file
 * tree's paths are meant to be fed to the lookup floor and to the routine under test alike, so
 * both work on the same input.
 */
#include "bench_platform.h"

#include "platform/desktop/desktop_wallpaper.h"
#include "platform/dialog_service.h"
#include "platform/file_system.h"
#include "platform/message_service.h"
#include "platform/module1.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <limits>

#include <sys/stat.h>

Platform benchPlatform(const QString &programFolder, const QStringList &arguments)
{
    // The returned Platform holds only the addresses of these services, so they are static to
    // outlive it; platforms from separate calls share them.
    static PosixFileSystem fileSystem;
    static QtDialogService dialogs;
    static QtMessageService messages;
    static QtModule1 module1;
    static NullDesktopWallpaper desktop;
    Platform platform;
    platform.fileSystem = &fileSystem;
    platform.dialogs = &dialogs;
    platform.messages = &messages;
    platform.module1 = &module1;
    platform.desktop = &desktop;
    platform.programFolder = programFolder;
    platform.arguments = arguments;
    // The timings are of the routines up to the picture taken in.
    platform.picturesWait = true;
    return platform;
}

QStringList makeFileTree(const QString &root, int count)
{
    QStringList paths;
    paths.reserve(count);
    const QStringList albums{QStringLiteral("Holiday 2019"), QStringLiteral("写真"), QStringLiteral("Family"),
                             QStringLiteral("Screens")};
    for (int i = 0; i < count; ++i) {
        // With four albums, i = 0 to 3 fall in "set 0" of each album and i = 4 starts "set 1"; i =
        // 100 is back at the first folder, so there are at most 100 folders.
        const QString folder =
            QStringLiteral("%1/%2/set %3").arg(root, albums.at(i % albums.size())).arg((i / albums.size()) % 25);
        paths << QStringLiteral("%1/IMG_%2.jpg").arg(folder).arg(i, 6, 10, QLatin1Char('0'));
    }
    for (const QString &path : std::as_const(paths)) {
        const QString folder = path.section(QLatin1Char('/'), 0, -2);
        if (!QFileInfo::exists(folder))
            QDir().mkpath(folder);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot create %s", qPrintable(path));
    }
    std::shuffle(paths.begin(), paths.end(), *QRandomGenerator::global());
    return paths;
}

void lstatEveryPrefix(const QStringList &paths)
{
    struct stat st {};
    for (const QString &path : paths) {
        const QByteArray native = QFile::encodeName(path);
        // The search starts at 1 to pass over the root's slash: "/a/b/c.jpg" looks up "/a" and
        // "/a/b" here, and the whole path after the loop.
        for (qsizetype slash = native.indexOf('/', 1); slash >= 0; slash = native.indexOf('/', slash + 1))
            lstat(native.left(slash).constData(), &st);
        lstat(native.constData(), &st);
    }
}

double bestOf(int runs, const std::function<void()> &work)
{
    // With runs at 0 or below the work is not called and this huge value is returned.
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}
