#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The file-system questions the windows ask: what an entry is, under which name its folder stores
// it, and whether a file exists. Tests hand in an in-memory stand-in.
class FileSystem {
public:
    static constexpr quint32 DirectoryAttribute = 16;

    virtual ~FileSystem() = default;

    // Attribute bits of the entry the path names (links followed); nullopt when it names nothing.
    virtual std::optional<quint32> attributes(const QString &path) const = 0;

    // The name under which the parent folder stores the entry the path names, or an empty text when
    // no entry matches. A file lookup matches only entries that are not directories.
    virtual QString lookupEntry(const QString &path, bool directoryLookup) const = 0;

    // True when a regular file (links followed) exists at the path; an empty path names no file.
    virtual bool fileExists(const QString &path) const = 0;

    // True when the file system that holds the path's entry, or would hold it (for a path that names
    // nothing, that of its nearest existing folder), finds a name in any letter case: a FAT stick, a
    // shared Windows drive. There two names differing only in case are one file; elsewhere two.
    virtual bool ignoresCase(const QString &path) const
    {
        Q_UNUSED(path);
        return false;
    }

    // The directory lookup of each prefix of the path that ends before a "/" after its first
    // character, in order: what the long-path expansion asks about the folders on a path's way.
    virtual QStringList folderNames(const QString &path) const
    {
        QStringList names;
        for (qsizetype slash = path.indexOf(QLatin1Char('/'), 1); slash >= 0;
             slash = path.indexOf(QLatin1Char('/'), slash + 1))
            names << lookupEntry(path.left(slash), true);
        return names;
    }

    // The attribute query, then the lookup of the kind the attributes call for, of one path: what
    // the long-path expansion asks about a path's last component. nullopt when the path names
    // nothing; the name is empty when the lookup matches nothing.
    // With them comes ignoresCase() of the path, which the add rule of the history asks next.
    struct Final {
        quint32 attributes = 0;
        QString name;
        bool ignoresCase = false;
    };
    virtual std::optional<Final> attributesAndEntry(const QString &path) const
    {
        const std::optional<quint32> bits = attributes(path);
        if (!bits)
            return std::nullopt;
        return Final{*bits, lookupEntry(path, (*bits & DirectoryAttribute) != 0), ignoresCase(path)};
    }
};

// The real file system of the machine.
class PosixFileSystem : public FileSystem {
public:
    std::optional<quint32> attributes(const QString &path) const override;
    QString lookupEntry(const QString &path, bool directoryLookup) const override;
    bool fileExists(const QString &path) const override;
    bool ignoresCase(const QString &path) const override;
    // The path is converted for the system once, not once per prefix.
    QStringList folderNames(const QString &path) const override;
    // One lstat where the attribute query, the lookup and the case question would make three.
    std::optional<Final> attributesAndEntry(const QString &path) const override;
};
