#include "bench_platform.h"
#include "state/long_path.h"
#include "main/form1.h"
#include "platform/file_system.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>

// Dropping many files at once with the sort mark on: the time of the drop against the time of the
// path lookups it must make anyway.
int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5000;

    QTemporaryDir folder;
    QStringList paths = makeFileTree(folder.filePath(QStringLiteral("pictures")), n - 1);
    // The last one dropped is a real picture, so the drop ends with a load and a composition.
    paths << folder.filePath(QStringLiteral("pictures/last.bmp"));
    QImage(640, 480, QImage::Format_RGB32).save(paths.constLast());

    QList<QUrl> urls;
    for (const QString &path : std::as_const(paths))
        urls << QUrl::fromLocalFile(path);
    QMimeData data;
    data.setUrls(urls);

    PosixFileSystem fileSystem;
    const double lookupsMs = bestOf(3, [&] {
        // Each dropped path is expanded once by the add, and the last once more by the load.
        for (const QString &path : std::as_const(paths)) {
            QString copy = path;
            ChangeLongfile(copy, fileSystem);
        }
        QString last = paths.constLast();
        ChangeLongfile(last, fileSystem);
    });

    double dropMs = 1e300;
    for (int run = 0; run < 3; ++run) {
        Form1 form(benchPlatform(folder.path()));
        form.Form_Load();
        form.IDM_SORT->trigger();
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
        dropMs = std::min(dropMs, bestOf(1, [&] { form.OLEDragDrop(&drop); }));
        if (form.history().count() != n)
            qFatal("the drop listed %d of %d files", form.history().count(), n);
    }
    const double beyond = dropMs - lookupsMs;
    std::printf("drop of %d files, sort mark on: %.1f ms; path lookups %.1f ms; beyond them %.1f ms (goal < 500 ms): "
                "%s\n",
                n, dropMs, lookupsMs, beyond, beyond < 500 ? "PASS" : "FAIL");
    return 0;
}
