/*
 * Keeps one JSON object in a file, with a key for each desktop and that desktop's saved entry as
 * the value. Nothing is cached: every load, save and forget reads the file again, and a change
 * goes through the whole object, so the entries of other desktops are carried over. A missing or
 * unreadable file counts as holding no entries.
 */
#include "platform/desktop/saved_background.h"

#include "platform/desktop/desktop_log.h"
#include "platform/replacing_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

#include <utility>

SavedBackground::SavedBackground(QString file, QString desktop)
    : m_file(std::move(file))
    , m_desktop(std::move(desktop))
{
}

QString SavedBackground::defaultFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QStringLiteral("/desktop-background.json");
}

QJsonObject SavedBackground::all() const
{
    QFile file(m_file);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Text that does not parse gives a null document, whose object is empty.
    return QJsonDocument::fromJson(file.readAll()).object();
}

std::optional<QJsonObject> SavedBackground::load() const
{
    const QJsonValue entry = all().value(m_desktop);
    // A missing key gives an undefined value, which is no object either; an empty object still
    // counts as a saved entry.
    if (!entry.isObject())
        return std::nullopt;
    return entry.toObject();
}

bool SavedBackground::write(const QJsonObject &all) const
{
    const QString step = QStringLiteral("keeping the desktop's own background in ") + m_file;
    if (!QDir().mkpath(QFileInfo(m_file).absolutePath()))
        return desktopFailure(m_desktop, step, QStringLiteral("the folder cannot be made"));
    ReplacingFile file(m_file);
    if (!file.open() || file.write(QJsonDocument(all).toJson()) < 0 || !file.commit())
        return desktopFailure(m_desktop, step, file.errorString());
    return true;
}

bool SavedBackground::save(const QJsonObject &entry) const
{
    QJsonObject entries = all();
    entries.insert(m_desktop, entry);
    return write(entries);
}

bool SavedBackground::forget() const
{
    QJsonObject entries = all();
    // With nothing to drop the file is not touched, so forgetting twice succeeds.
    if (!entries.contains(m_desktop))
        return true;
    entries.remove(m_desktop);
    if (entries.isEmpty()) {
        // A file that is already gone is as good as removed; only one that still exists is a
        // failure.
        if (QFile::remove(m_file) || !QFileInfo::exists(m_file))
            return true;
        return desktopFailure(m_desktop, QStringLiteral("dropping the saved background ") + m_file,
                              QStringLiteral("the file cannot be removed"));
    }
    return write(entries);
}
