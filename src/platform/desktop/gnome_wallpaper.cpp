#include "platform/desktop/gnome_wallpaper.h"

#include "platform/desktop/desktop_log.h"
#include "platform/desktop/fresh_name.h"
#include "platform/desktop/gsettings_keys.h"

#include <utility>

namespace {
const QByteArray uriKey = QByteArrayLiteral("picture-uri");
const QByteArray darkUriKey = QByteArrayLiteral("picture-uri-dark");
const QByteArray optionsKey = QByteArrayLiteral("picture-options");

// What the user's own background is made of, all of which a set may change.
const QList<QByteArray> ownKeys{uriKey,
                                darkUriKey,
                                optionsKey,
                                QByteArrayLiteral("primary-color"),
                                QByteArrayLiteral("secondary-color"),
                                QByteArrayLiteral("color-shading-type")};
} // namespace

GnomeWallpaper::GnomeWallpaper(QByteArray schema, const QString &savedFile)
    : m_schema(std::move(schema))
    , m_saved(savedFile, QString::fromLatin1(m_schema))
{
}

bool GnomeWallpaper::set(const QString &path, const QColor &fill)
{
    const QString desktop = QStringLiteral("GSettings ") + QString::fromLatin1(m_schema);
    if (!GSettingsKeys::hasKey(m_schema, uriKey) || !GSettingsKeys::hasKey(m_schema, optionsKey))
        return desktopFailure(desktop, QStringLiteral("looking up the schema"),
                              QStringLiteral("the schema or its picture keys are not installed"));
    if (path.isEmpty())
        return remove();

    if (!m_saved.load() && !m_saved.save(GSettingsKeys::readKeys(m_schema, ownKeys)))
        return false;
    // The shell keeps a picture it has loaded under its URI, so each set names a new file.
    FreshName shown(path);
    const QString uri = GSettingsKeys::fileUri(shown.path());
    if (uri.isEmpty())
        return desktopFailure(desktop, QStringLiteral("naming the picture"),
                              shown.path() + QStringLiteral(" has no file URI"));
    QList<GSettingsKeys::Write> writes{{uriKey, uri}};
    if (GSettingsKeys::hasKey(m_schema, darkUriKey))
        writes.append({darkUriKey, uri});
    writes += GSettingsKeys::wholeBitmapOn(fill);
    if (!GSettingsKeys::writeAndVerify(m_schema, writes))
        return false;
    shown.keep();
    return true;
}

bool GnomeWallpaper::remove()
{
    // No picture, and the colours, shading and picture names the user had before the first set.
    QList<GSettingsKeys::Write> writes;
    if (const auto saved = m_saved.load())
        for (const GSettingsKeys::Write &write : GSettingsKeys::savedWrites(m_schema, *saved, ownKeys))
            if (write.key != optionsKey)
                writes.append(write);
    writes.append({optionsKey, QStringLiteral("none")});
    return GSettingsKeys::writeAndVerify(m_schema, writes) && m_saved.forget();
}
