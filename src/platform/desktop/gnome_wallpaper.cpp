#include "platform/desktop/gnome_wallpaper.h"

#include "platform/desktop/fresh_name.h"
#include "platform/desktop/gsettings_keys.h"

namespace {
const QByteArray uriKey = QByteArrayLiteral("picture-uri");
const QByteArray darkUriKey = QByteArrayLiteral("picture-uri-dark");
const QByteArray optionsKey = QByteArrayLiteral("picture-options");
} // namespace

bool GnomeWallpaper::set(const QString &path)
{
    if (!GSettingsKeys::hasKey(m_schema, uriKey) || !GSettingsKeys::hasKey(m_schema, optionsKey))
        return false;
    if (path.isEmpty())
        return GSettingsKeys::writeAndVerify(m_schema, {{optionsKey, QStringLiteral("none")}});

    // The shell keeps a picture it has loaded under its URI, so each set names a new file.
    FreshName shown(path);
    const QString uri = GSettingsKeys::fileUri(shown.path());
    if (uri.isEmpty())
        return false;
    QList<GSettingsKeys::Write> writes{{uriKey, uri}};
    if (GSettingsKeys::hasKey(m_schema, darkUriKey))
        writes.append({darkUriKey, uri});
    // After a removal the picture is switched off; the whole composition stays visible when scaled.
    if (GSettingsKeys::read(m_schema, optionsKey).value_or(QString()) == u"none")
        writes.append({optionsKey, QStringLiteral("scaled")});
    if (!GSettingsKeys::writeAndVerify(m_schema, writes))
        return false;
    shown.keep();
    return true;
}
