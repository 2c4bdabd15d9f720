#include "state/settings_file.h"

#include <QBuffer>
#include <QStringList>

#include <cstdint>

namespace {

struct ReadBack {
    SettingsValues values;
    QStringList paths;
};

ReadBack readAll(const QByteArray &content)
{
    QBuffer buffer;
    buffer.setData(content);
    buffer.open(QIODevice::ReadOnly);
    SettingsReader reader(buffer);
    ReadBack read;
    read.values = reader.values();
    // The reader stops at the announced count or at the end of the file, whichever comes first.
    while (const std::optional<QString> path = reader.nextPath()) {
        read.paths << *path;
        if (read.paths.size() > content.size())
            __builtin_trap();
    }
    return read;
}

} // namespace

// Any bytes as a settings file. Whatever the reader makes of them, writing that back and reading
// it again gives the same values and the same paths.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    const ReadBack first = readAll(content);
    const QString current = first.paths.value(first.values.position);

    ProgramState state = first.values.state;
    state.curfile = current;
    const QByteArray written = formatSettings(first.paths, state);
    const ReadBack second = readAll(written);

    QStringList kept;
    for (const QString &path : first.paths)
        if (!path.contains(QLatin1Char('\r')) && !path.contains(QLatin1Char('\n')))
            kept << path;
    if (second.paths != kept || second.values.count != kept.size())
        __builtin_trap();
    if (second.values.state != first.values.state)
        __builtin_trap();
    // The current picture is found again at its place, or the position says it is not listed.
    const qint32 position = second.values.position;
    if (position < 0 || position > kept.size())
        __builtin_trap();
    if (position < kept.size() ? kept.at(position) != current : kept.contains(current))
        __builtin_trap();
    return 0;
}
