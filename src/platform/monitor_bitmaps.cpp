/*
 * Builds the names of size-specific bitmaps beside the primary one and deletes those whose size is
 * no longer wanted; the deletion pattern must stay in step with the name built here.
 */
#include "platform/monitor_bitmaps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

QString monitorBitmapPath(const QString &primaryPath, QSize pixels)
{
    const QFileInfo file(primaryPath);
    QString name = file.completeBaseName() + QStringLiteral("-%1x%2").arg(pixels.width()).arg(pixels.height());
    if (!file.suffix().isEmpty())
        name += QStringLiteral(".") + file.suffix();
    return file.dir().filePath(name);
}

void removeMonitorBitmaps(const QString &primaryPath, const QList<QSize> &keep)
{
    const QFileInfo file(primaryPath);
    // A desktop that caches by name was handed a link named like PV_saved-1920x1080-0123456789ab.bmp.
    QString pattern = QStringLiteral("^") + QRegularExpression::escape(file.completeBaseName())
                      + QStringLiteral("-([1-9][0-9]*)x([1-9][0-9]*)(-[0-9a-f]{12})?");
    if (!file.suffix().isEmpty())
        pattern += QRegularExpression::escape(QStringLiteral(".") + file.suffix());
    const QRegularExpression names(pattern + QStringLiteral("$"));
    const QDir folder = file.dir();
    // System also lists links whose target is gone, so a link is still found after its bitmap was
    // removed.
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        const QRegularExpressionMatch match = names.match(entry);
        // With 1920 x 1080 in keep, PV_saved-1920x1080.bmp stays, with or without the hexadecimal
        // tail; an empty keep removes every match, but the primary has no size part and never
        // matches.
        if (match.hasMatch() && !keep.contains(QSize(match.captured(1).toInt(), match.captured(2).toInt())))
            QFile::remove(folder.filePath(entry));
    }
}
