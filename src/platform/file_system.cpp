#include "platform/file_system.h"

#include <QFile>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <mutex>
#include <unordered_map>

namespace {

// File systems that answer a lookup under another letter case or a short alias, so that the name
// as written need not be the stored one.
bool isCaseInsensitiveType(long type)
{
    switch (static_cast<unsigned long>(type)) {
    case 0x4d44UL:     // FAT, VFAT
    case 0x2011BAB0UL: // exFAT
    case 0x5346544eUL: // NTFS (ntfs3)
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x517BUL:     // SMB
    case 0x9660UL:     // ISO 9660 with Joliet
    case 0x482bUL:     // HFS+
    case 0x15013346UL: // UDF
        return true;
    default:
        return false;
    }
}

// One statfs per device for the whole run: a device does not change its file system under us.
bool deviceIsCaseInsensitive(dev_t device, const QByteArray &anyPathOnIt)
{
    // Lookups come in long runs on one device; the last answer spares the lock and the table.
    thread_local dev_t lastDevice = 0;
    thread_local int lastAnswer = -1;
    if (lastAnswer >= 0 && lastDevice == device)
        return lastAnswer != 0;
    static std::mutex mutex;
    static std::unordered_map<dev_t, bool> known;
    std::lock_guard lock(mutex);
    auto it = known.find(device);
    if (it != known.end()) {
        lastDevice = device;
        lastAnswer = it->second ? 1 : 0;
        return it->second;
    }
    struct statfs info {};
    const bool insensitive = statfs(anyPathOnIt.constData(), &info) == 0 && isCaseInsensitiveType(info.f_type);
    known.emplace(device, insensitive);
    lastDevice = device;
    lastAnswer = insensitive ? 1 : 0;
    return insensitive;
}

QString storedNameByInode(const QByteArray &parent, const struct stat &entry)
{
    DIR *dir = opendir(parent.isEmpty() ? "/" : parent.constData());
    if (!dir)
        return {};
    QString found;
    while (struct dirent *d = readdir(dir)) {
        if (d->d_ino != entry.st_ino)
            continue;
        const QByteArray candidate = parent + '/' + d->d_name;
        struct stat st {};
        if (lstat(candidate.constData(), &st) == 0 && st.st_dev == entry.st_dev && st.st_ino == entry.st_ino) {
            found = QFile::decodeName(d->d_name);
            break;
        }
    }
    closedir(dir);
    return found;
}

} // namespace

std::optional<quint32> PosixFileSystem::attributes(const QString &path) const
{
    if (path.isEmpty())
        return std::nullopt;
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return S_ISDIR(st.st_mode) ? DirectoryAttribute : 0u;
}

QString PosixFileSystem::lookupEntry(const QString &path, bool directoryLookup) const
{
    const QByteArray native = QFile::encodeName(path);
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArrayView name = slash < 0 ? QByteArrayView(native) : QByteArrayView(native).sliced(slash + 1);
    if (name.isEmpty() || name == "." || name == "..")
        return name.isEmpty() ? QString() : QFile::decodeName(name.toByteArray());

    struct stat entry {};
    if (lstat(native.constData(), &entry) != 0)
        return {};
    if (!directoryLookup) {
        // Only a link needs a second look to learn whether it leads to a folder.
        struct stat target {};
        if (S_ISLNK(entry.st_mode) ? stat(native.constData(), &target) == 0 && S_ISDIR(target.st_mode)
                                   : S_ISDIR(entry.st_mode))
            return {};
    }
    if (!deviceIsCaseInsensitive(entry.st_dev, native))
        return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const QByteArray parent = slash < 0 ? QByteArray(".") : native.left(slash);
    const QString stored = storedNameByInode(parent, entry);
    return stored.isEmpty() ? QFile::decodeName(name.toByteArray()) : stored;
}

QStringList PosixFileSystem::folderNames(const QString &path) const
{
    QByteArray native = QFile::encodeName(path);
    QStringList names;
    // "/" is one byte in the system's encoding, so the slashes of the text and of its bytes pair up.
    qsizetype textSlash = path.indexOf(QLatin1Char('/'), 1);
    qsizetype previousText = path.lastIndexOf(QLatin1Char('/'), textSlash < 0 ? 0 : textSlash - 1);
    qsizetype previous = native.lastIndexOf('/', 0);
    for (qsizetype slash = native.indexOf('/', 1); slash >= 0 && textSlash >= 0;
         slash = native.indexOf('/', slash + 1)) {
        const QByteArrayView name = QByteArrayView(native).sliced(previous + 1, slash - previous - 1);
        if (name.isEmpty()) {
            names << QString();
        } else if (name == "." || name == "..") {
            names << QFile::decodeName(name.toByteArray());
        } else {
            // The prefix ends where the slash stands; the slash goes back after the lookup.
            native[slash] = '\0';
            struct stat entry {};
            if (lstat(native.constData(), &entry) != 0) {
                names << QString();
            } else if (!deviceIsCaseInsensitive(entry.st_dev, native)) {
                names << path.mid(previousText + 1, textSlash - previousText - 1);
            } else {
                const QString stored = storedNameByInode(previous < 0 ? QByteArray(".") : native.left(previous), entry);
                names << (stored.isEmpty() ? QFile::decodeName(name.toByteArray()) : stored);
            }
            native[slash] = '/';
        }
        previous = slash;
        previousText = textSlash;
        textSlash = path.indexOf(QLatin1Char('/'), textSlash + 1);
    }
    return names;
}

std::optional<FileSystem::Final> PosixFileSystem::attributesAndEntry(const QString &path) const
{
    if (path.isEmpty())
        return std::nullopt;
    const QByteArray native = QFile::encodeName(path);
    struct stat entry {};
    if (lstat(native.constData(), &entry) != 0)
        return std::nullopt;
    struct stat target = entry;
    // The attributes are those of what a link leads to; a dangling link names nothing.
    if (S_ISLNK(entry.st_mode) && stat(native.constData(), &target) != 0)
        return std::nullopt;
    const quint32 bits = S_ISDIR(target.st_mode) ? DirectoryAttribute : 0u;
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArrayView name = slash < 0 ? QByteArrayView(native) : QByteArrayView(native).sliced(slash + 1);
    const bool insensitive = deviceIsCaseInsensitive(entry.st_dev, native);
    // The lookup of a root, "." or ".." goes the long way, as lookupEntry treats them.
    if (name.isEmpty() || name == "." || name == "..")
        return Final{bits, lookupEntry(path, bits != 0), insensitive};
    if (!insensitive)
        return Final{bits, path.mid(path.lastIndexOf(QLatin1Char('/')) + 1), false};
    const QString stored = storedNameByInode(slash < 0 ? QByteArray(".") : native.left(slash), entry);
    return Final{bits, stored.isEmpty() ? QFile::decodeName(name.toByteArray()) : stored, true};
}

bool PosixFileSystem::fileExists(const QString &path) const
{
    if (path.isEmpty())
        return false;
    struct stat st {};
    return stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PosixFileSystem::ignoresCase(const QString &path) const
{
    QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // A path that names nothing (yet) lies on the file system of the folder that would hold it. A
    // link's name is stored where the link is, as the lookups take it.
    while (!native.isEmpty() && lstat(native.constData(), &st) != 0) {
        const qsizetype slash = native.lastIndexOf('/');
        native.truncate(slash > 0 ? slash : (slash == 0 && native.size() > 1 ? 1 : 0));
    }
    return !native.isEmpty() && deviceIsCaseInsensitive(st.st_dev, native);
}
