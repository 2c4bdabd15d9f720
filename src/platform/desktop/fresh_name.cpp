/*
 * Gives a file a second, random name in its own folder and later deletes either that name or the
 * earlier ones. The constructor makes the name, keep() clears out the older ones, and the
 * destructor deletes the new one unless keep() or hold() was called. candidateName() and
 * freshNamePattern() have to agree on the form of a name, or the clearing would miss files.
 */
#include "platform/desktop/fresh_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <unistd.h>

namespace {

// PV_saved.bmp becomes PV_saved-0123456789ab.bmp; the pattern recognises only names made here.
QRegularExpression freshNamePattern(const QFileInfo &file)
{
    QString pattern =
        QStringLiteral("^") + QRegularExpression::escape(file.completeBaseName()) + QStringLiteral("-[0-9a-f]{12}");
    if (!file.suffix().isEmpty())
        pattern += QRegularExpression::escape(QStringLiteral(".") + file.suffix());
    return QRegularExpression(pattern + QStringLiteral("$"));
}

QString candidateName(const QFileInfo &file)
{
    // The mask keeps 48 bits, exactly the twelve hex digits the pattern expects; zero padding
    // keeps small numbers at that length, so 0xff ends in "0000000000ff".
    const quint64 stamp = QRandomGenerator::global()->generate64() & 0xffffffffffffULL;
    QString name = file.completeBaseName() + QStringLiteral("-%1").arg(stamp, 12, 16, QLatin1Char('0'));
    if (!file.suffix().isEmpty())
        name += QStringLiteral(".") + file.suffix();
    return file.dir().filePath(name);
}

} // namespace

FreshName::FreshName(const QString &path)
    : m_original(path)
{
    const QFileInfo file(path);
    if (path.isEmpty() || !file.isFile())
        return;
    for (int attempt = 0; attempt < 8; ++attempt) {
        QString candidate = candidateName(file);
        if (::link(QFile::encodeName(path).constData(), QFile::encodeName(candidate).constData()) == 0) {
            m_fresh = candidate;
            return;
        }
        // A name already taken gets another number, up to eight tries in all; other link errors
        // lead to the copy below.
        if (errno == EEXIST || QFile::exists(candidate))
            continue;
        // File systems without hard links (FAT on a stick) still take a copy.
        if (QFile::copy(path, candidate))
            m_fresh = candidate;
        else
            QFile::remove(candidate);
        return;
    }
}

FreshName::~FreshName()
{
    if (!m_kept && !m_fresh.isEmpty())
        QFile::remove(m_fresh);
}

void FreshName::keep()
{
    hold();
    if (!m_fresh.isEmpty())
        removeFreshNames(m_original, m_fresh);
}

void removeFreshNames(const QString &path, const QString &keep)
{
    const QFileInfo file(path);
    const QRegularExpression pattern = freshNamePattern(file);
    const QDir folder = file.dir();
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QString candidate = folder.filePath(name);
        // This compares spellings, so `keep` must be built as folder.filePath() builds it, which
        // candidateName() does.
        if (pattern.match(name).hasMatch() && candidate != keep)
            QFile::remove(candidate);
    }
}
