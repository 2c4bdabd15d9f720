#include "state/long_path.h"

#include "platform/file_system.h"

#include <QDir>

void ChangeLongfile(QString &FN, const FileSystem &fileSystem, bool *ignoresCase)
{
    if (ignoresCase)
        *ignoresCase = false;
    if (FN.isEmpty())
        return;
    QString path = FN;
    if (!path.startsWith(QLatin1Char('/')))
        path = QDir::currentPath() + QLatin1Char('/') + path;

    // Every prefix is looked up as written in the input, never as rebuilt in the tail.
    QString tail;
    tail.reserve(path.size() + 1);
    const QStringList folders = fileSystem.folderNames(path);
    for (const QString &name : folders) {
        if (!name.isEmpty()) {
            tail += QLatin1Char('/');
            tail += name;
        }
    }

    // The attribute query, then a directory or file lookup as the attributes say.
    const std::optional<FileSystem::Final> last = fileSystem.attributesAndEntry(path);
    if (!last) {
        if (ignoresCase)
            *ignoresCase = fileSystem.ignoresCase(FN);
        return;
    }
    if (ignoresCase)
        *ignoresCase = last->ignoresCase;
    if (!last->name.isEmpty()) {
        tail += QLatin1Char('/');
        tail += last->name;
    }

    // The root alone has no name of its own to rebuild it from.
    if (!tail.isEmpty())
        FN = tail;
}
