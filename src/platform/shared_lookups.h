#pragma once

#include "platform/file_system.h"

#include <QHash>

// The file system seen through a memory of the folder lookups made so far. Many paths taken in at
// once (the stored history at start-up, a drop of many files) share a few folders, and each folder
// on their way is then looked up once instead of once for every path. The answers are the file
// system's own; only repeats are spared. Meant to live for one such batch, while the folders stay as
// they are; everything but the folder lookups and the letter case of missing paths goes straight to
// the file system.
class SharedFolderLookups : public FileSystem {
public:
    explicit SharedFolderLookups(const FileSystem &fileSystem)
        : m_fileSystem(fileSystem)
    {
    }

    std::optional<quint32> attributes(const QString &path) const override { return m_fileSystem.attributes(path); }
    QString lookupEntry(const QString &path, bool directoryLookup) const override
    {
        return m_fileSystem.lookupEntry(path, directoryLookup);
    }
    bool fileExists(const QString &path) const override { return m_fileSystem.fileExists(path); }
    bool ignoresCase(const QString &path) const override;
    std::optional<Final> attributesAndEntry(const QString &path) const override;
    QStringList folderNames(const QString &path) const override;

private:
    // The folder lookups of every path that goes on from `parent` + "/".
    const QStringList &namesBelow(const QString &parent) const;

    const FileSystem &m_fileSystem;
    mutable QHash<QString, QStringList> m_known;
    // The last path found to name nothing, and for the folders such paths lay in, whether their
    // file system ignores letter case: a missing path answers as its folder does, and a stored
    // history of pictures gone shares a few folders.
    mutable QString m_missing;
    mutable QHash<QString, bool> m_folderIgnoresCase;
};
