#include "memory_file_system.h"

#include "state/long_path.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// The input describes a file system, one entry per line, and ends with the path to expand:
//   d/Photo Album        a folder     f/Photo Album/a.jpg   a file
//   D/..., F/...         hidden ones  a/Photo Album|PHOTOA~1 an alias of a stored entry
// Every other line, and the last, is a path to expand.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList lines = text.split(QLatin1Char('\n'));
    MemoryFileSystem fileSystem;
    QStringList paths;
    for (const QString &line : lines) {
        const QString rest = line.mid(1);
        // Entries are added under stored paths whose parents exist, as the file system requires.
        const bool storable = rest.startsWith(QLatin1Char('/')) && !rest.endsWith(QLatin1Char('/'))
                              && !rest.contains(QLatin1String("//"));
        const bool parentKnown = storable
                                 && (rest.lastIndexOf(QLatin1Char('/')) == 0
                                     || fileSystem.attributes(rest.section(QLatin1Char('/'), 0, -2)));
        if (line.startsWith(QLatin1Char('d')) && parentKnown)
            fileSystem.addFolder(rest);
        else if (line.startsWith(QLatin1Char('D')) && parentKnown)
            fileSystem.addFolder(rest, true);
        else if (line.startsWith(QLatin1Char('f')) && parentKnown)
            fileSystem.addFile(rest);
        else if (line.startsWith(QLatin1Char('F')) && parentKnown)
            fileSystem.addFile(rest, true);
        else if (line.startsWith(QLatin1Char('a')) && rest.contains(QLatin1Char('|')))
            fileSystem.addAlias(rest.section(QLatin1Char('|'), 0, 0), rest.section(QLatin1Char('|'), 1));
        else
            paths << line;
    }

    for (const QString &given : paths) {
        QString path = given;
        ChangeLongfile(path, fileSystem);
        // A path that names nothing comes back exactly as given.
        if (given.startsWith(QLatin1Char('/')) && !fileSystem.attributes(given) && path != given)
            __builtin_trap();
        // What comes back is always a full path made of stored names, never a doubled separator.
        if (path != given && (!path.startsWith(QLatin1Char('/')) || path.contains(QLatin1String("//"))))
            __builtin_trap();
    }
    return 0;
}
