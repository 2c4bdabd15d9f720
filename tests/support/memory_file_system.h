#pragma once

#include "platform/file_system.h"

#include <QMap>
#include <QString>

// An in-memory file system with what the real one may have and this machine's lacks: short aliases,
// names that answer in any letter case, and hidden or system entries that lookups never match.
class MemoryFileSystem : public FileSystem {
public:
    // Adds a folder or file under its stored full path; its parents must have been added first.
    void addFolder(const QString &storedPath, bool hidden = false);
    void addFile(const QString &storedPath, bool hidden = false);
    // Lets the entry be named by an alias too, such as PHOTOA~1 for "Photo Album".
    void addAlias(const QString &storedPath, const QString &alias);

    std::optional<quint32> attributes(const QString &path) const override;
    QString lookupEntry(const QString &path, bool directoryLookup) const override;
    bool fileExists(const QString &path) const override;
    // Like the FAT stick it stands for, it finds names in any letter case.
    bool ignoresCase(const QString &) const override { return true; }

private:
    struct Entry {
        QString storedName;
        bool directory = false;
        bool hidden = false;
    };
    const Entry *find(const QString &path) const;
    static QString key(const QString &text) { return text.toCaseFolded(); }

    // Keyed by the case-folded stored path; aliases map a folded alias path to the stored path.
    QMap<QString, Entry> m_entries;
    QMap<QString, QString> m_aliases;
};
