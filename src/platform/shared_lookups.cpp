#include "platform/shared_lookups.h"

#include <QList>

QStringList SharedFolderLookups::folderNames(const QString &path) const
{
    // The folders on a path's way are the prefixes ending before each "/" after its first character,
    // so they are all given by the text before its last "/".
    const qsizetype last = path.lastIndexOf(QLatin1Char('/'));
    if (last < 1)
        return {};
    return namesBelow(path.left(last));
}

const QStringList &SharedFolderLookups::namesBelow(const QString &parent) const
{
    if (const auto known = m_known.constFind(parent); known != m_known.constEnd())
        return *known;
    // Back to the nearest folder on the way whose lookups are known (or to the start), then forward
    // again with one lookup for each folder not known yet.
    QList<QString> unknown{parent};
    QStringList names;
    for (;;) {
        const QString &folder = unknown.constLast();
        const qsizetype last = folder.lastIndexOf(QLatin1Char('/'));
        if (last < 1)
            break;
        const QString up = folder.left(last);
        if (const auto known = m_known.constFind(up); known != m_known.constEnd()) {
            names = *known;
            break;
        }
        unknown.append(up);
    }
    const QStringList *result = nullptr;
    for (qsizetype i = unknown.size() - 1; i >= 0; --i) {
        names << m_fileSystem.lookupEntry(unknown.at(i), true);
        result = &*m_known.insert(unknown.at(i), names);
    }
    return *result;
}

std::optional<FileSystem::Final> SharedFolderLookups::attributesAndEntry(const QString &path) const
{
    std::optional<Final> final = m_fileSystem.attributesAndEntry(path);
    m_missing = final ? QString() : path;
    return final;
}

bool SharedFolderLookups::ignoresCase(const QString &path) const
{
    // Only a path just found missing is known to answer as its folder: anything there may be a
    // mount point of a file system of its own.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (path.isEmpty() || path != m_missing || slash < 0 || path.size() == 1)
        return m_fileSystem.ignoresCase(path);
    const QString folder = slash == 0 ? QStringLiteral("/") : path.left(slash);
    if (const auto known = m_folderIgnoresCase.constFind(folder); known != m_folderIgnoresCase.constEnd())
        return *known;
    const bool ignores = m_fileSystem.ignoresCase(folder);
    m_folderIgnoresCase.insert(folder, ignores);
    return ignores;
}
