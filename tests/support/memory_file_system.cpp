/*
 * Resolves paths against entries kept in two maps, one for stored entries and one for aliases. The
 * add methods fill the maps under case-folded keys, and the three queries share find, which walks
 * a path from the root. They differ in how they treat hidden entries and folders.
 */
#include "memory_file_system.h"

#include <QStringList>

// The key is folded while the name keeps its letter case, so lookups can return it as stored.
// Adding the same path again replaces the entry.
void MemoryFileSystem::addFolder(const QString &storedPath, bool hidden)
{
    m_entries.insert(key(storedPath), {storedPath.section(QLatin1Char('/'), -1), true, hidden});
}

void MemoryFileSystem::addFile(const QString &storedPath, bool hidden)
{
    m_entries.insert(key(storedPath), {storedPath.section(QLatin1Char('/'), -1), false, hidden});
}

void MemoryFileSystem::addAlias(const QString &storedPath, const QString &alias)
{
    const QString parent = storedPath.section(QLatin1Char('/'), 0, -2);
    m_aliases.insert(key(parent + QLatin1Char('/') + alias), storedPath);
}

const MemoryFileSystem::Entry *MemoryFileSystem::find(const QString &path) const
{
    // Walk component by component so that an alias may stand anywhere on the way.
    const QStringList parts = path.split(QLatin1Char('/'));
    // The path must start with a slash, which makes the first part empty.
    if (parts.size() < 2 || !parts.constFirst().isEmpty())
        return nullptr;
    QString resolved;
    const Entry *entry = nullptr;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        // Doubled and trailing slashes fail, and so does the root itself.
        if (parts.at(i).isEmpty())
            return nullptr;
        const QString candidate = key(resolved + QLatin1Char('/') + parts.at(i));
        auto it = m_entries.constFind(candidate);
        if (it == m_entries.constEnd()) {
            auto alias = m_aliases.constFind(candidate);
            if (alias == m_aliases.constEnd())
                return nullptr;
            it = m_entries.constFind(key(*alias));
            if (it == m_entries.constEnd())
                return nullptr;
            // The walk goes on from the stored path: with PHOTOA~1 naming "/Photo Album",
            // "/photoa~1/x.bmp" is next sought under "/photo album/x.bmp".
            resolved = *alias;
        } else {
            resolved = resolved + QLatin1Char('/') + it->storedName;
        }
        entry = &*it;
        // A file cannot have further components below it.
        if (i + 1 < parts.size() && !entry->directory)
            return nullptr;
    }
    return entry;
}

// Hidden entries are reported here, unlike in the two lookups below.
std::optional<quint32> MemoryFileSystem::attributes(const QString &path) const
{
    const Entry *entry = find(path);
    if (!entry)
        return std::nullopt;
    return entry->directory ? DirectoryAttribute : 0u;
}

QString MemoryFileSystem::lookupEntry(const QString &path, bool directoryLookup) const
{
    const Entry *entry = find(path);
    if (!entry || entry->hidden || (entry->directory && !directoryLookup))
        return {};
    return entry->storedName;
}

bool MemoryFileSystem::fileExists(const QString &path) const
{
    const Entry *entry = find(path);
    return entry && !entry->directory && !entry->hidden;
}
