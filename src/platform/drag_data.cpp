#include "platform/drag_data.h"

#include <QMimeData>
#include <QUrl>

namespace {

// The path of a file on this machine, or an empty text for any other URL. A path holding a NUL
// character cannot name a file: the system would stop reading it there and find another one.
QString localPath(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    QString path;
    if (url.host().isEmpty())
        path = url.toLocalFile();
    else if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        path = url.path(QUrl::FullyDecoded);
    if (path.contains(QChar(u'\0')))
        return {};
    return path;
}

} // namespace

bool offersFileList(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls)
        if (!localPath(url).isEmpty())
            return true;
    return false;
}

QStringList droppedFiles(const QMimeData *data)
{
    QStringList files;
    if (!data)
        return files;
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls) {
        const QString path = localPath(url);
        if (!path.isEmpty())
            files << path;
    }
    return files;
}
