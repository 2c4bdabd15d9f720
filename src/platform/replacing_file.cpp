#include "platform/replacing_file.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A name beside the file that nothing else uses: the file's own name and a random tail, as a
// temporary file of QSaveFile is named.
QByteArray temporaryName(const QByteArray &path)
{
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name = path + '.';
    for (int i = 0; i < 6; ++i)
        name += Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))];
    return name;
}

} // namespace

ReplacingFile::ReplacingFile(const QString &path)
    : m_path(path)
{
}

ReplacingFile::~ReplacingFile()
{
    if (m_fd >= 0)
        discard(QString());
}

bool ReplacingFile::open(OpenMode mode)
{
    if (isOpen() || (mode & ReadOnly) || !(mode & WriteOnly)) {
        setErrorString(QStringLiteral("a replacing file is opened once, for writing only"));
        return false;
    }
    const QByteArray native = QFile::encodeName(m_path);
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_temporary = temporaryName(native);
        // O_EXCL: a name that appeared meanwhile, a planted link above all, is never opened.
        m_fd = ::open(m_temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        setErrorString(qt_error_string(errno));
        return false;
    }
    // The file that was there keeps its permissions (a private one stays private); a link is no
    // file of ours, so what takes its place gets the permissions of a new file.
    struct stat earlier {};
    if (::lstat(native.constData(), &earlier) == 0 && S_ISREG(earlier.st_mode)
        && ::fchmod(m_fd, earlier.st_mode & 07777) != 0) {
        const int error = errno;
        discard(qt_error_string(error));
        return false;
    }
    m_failed = false;
    return QIODevice::open(mode | Unbuffered);
}

qint64 ReplacingFile::readData(char *, qint64) { return -1; }

qint64 ReplacingFile::writeData(const char *data, qint64 size)
{
    if (m_fd < 0 || m_failed)
        return -1;
    qint64 written = 0;
    while (written < size) {
        const ssize_t n = ::write(m_fd, data + written, size_t(size - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Once a write has failed the content is incomplete, whatever is written after it.
            m_failed = true;
            setErrorString(qt_error_string(n < 0 ? errno : ENOSPC));
            return -1;
        }
        written += n;
    }
    return written;
}

bool ReplacingFile::commit()
{
    // Not open: errorString() still says why the open failed.
    if (m_fd < 0)
        return false;
    if (m_failed) {
        discard(errorString());
        return false;
    }
    // Without this a crash or a power cut soon after the rename could leave an empty file where
    // the earlier one was.
    if (::fdatasync(m_fd) != 0) {
        discard(QStringLiteral("could not flush it to disk: %1").arg(qt_error_string(errno)));
        return false;
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(m_temporary.constData());
        QIODevice::close();
        setErrorString(qt_error_string(error));
        return false;
    }
    // rename() replaces a link at the path itself, never what the link points to.
    if (::rename(m_temporary.constData(), QFile::encodeName(m_path).constData()) != 0) {
        const int error = errno;
        ::unlink(m_temporary.constData());
        QIODevice::close();
        setErrorString(qt_error_string(error));
        return false;
    }
    QIODevice::close();
    return true;
}

void ReplacingFile::close()
{
    if (m_fd >= 0)
        discard(QStringLiteral("closed before it was committed"));
    QIODevice::close();
}

void ReplacingFile::discard(const QString &why)
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        ::unlink(m_temporary.constData());
    }
    QIODevice::close();
    if (!why.isEmpty())
        setErrorString(why);
}
