/*
 * Sets the wallpaper through the background keys of one GSettings schema. A set makes a fresh file
 * name, writes its URI with the display options in one batch, and keeps the name only once the
 * values have read back.
 */
#include "platform/desktop/gnome_wallpaper.h"

#include "platform/desktop/desktop_log.h"
#include "platform/desktop/fresh_name.h"
#include "platform/desktop/gsettings_keys.h"

namespace {
const QByteArray uriKey = QByteArrayLiteral("picture-uri");
const QByteArray darkUriKey = QByteArrayLiteral("picture-uri-dark");
const QByteArray optionsKey = QByteArrayLiteral("picture-options");
} // namespace

bool GnomeWallpaper::set(const QString &path, const QColor &fill)
{
    const QString desktop = QStringLiteral("GSettings ") + QString::fromLatin1(m_schema);
    if (!GSettingsKeys::hasKey(m_schema, uriKey) || !GSettingsKeys::hasKey(m_schema, optionsKey))
        return desktopFailure(desktop, QStringLiteral("looking up the schema"),
                              QStringLiteral("the schema or its picture keys are not installed"));
    // Only the mode changes; the picture's URI stays stored but is not drawn.
    if (path.isEmpty())
        return GSettingsKeys::writeAndVerify(m_schema, {{optionsKey, QStringLiteral("none")}});

    // The shell keeps a picture it has loaded under its URI, so each set names a new file.
    FreshName shown(path);
    const QString uri = GSettingsKeys::fileUri(shown.path());
    if (uri.isEmpty())
        return desktopFailure(desktop, QStringLiteral("naming the picture"),
                              shown.path() + QStringLiteral(" has no file URI"));
    QList<GSettingsKeys::Write> writes{{uriKey, uri}};
    // Not each schema has a separate picture for the dark style, and one missing key would make
    // the whole batch fail.
    if (GSettingsKeys::hasKey(m_schema, darkUriKey))
        writes.append({darkUriKey, uri});
    writes += GSettingsKeys::wholeBitmapOn(fill);
    if (!GSettingsKeys::writeAndVerify(m_schema, writes))
        return false;
    // Must follow the verified write, since it deletes the files of earlier sets.
    shown.keep();
    return true;
}
