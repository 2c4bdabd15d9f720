#include "platform/desktop/mate_wallpaper.h"

#include "platform/desktop/fresh_name.h"
#include "platform/desktop/gsettings_keys.h"

namespace {
const QByteArray schema = QByteArrayLiteral("org.mate.background");
const QByteArray fileKey = QByteArrayLiteral("picture-filename");

// What the user's own background is made of, all of which a set may change.
const QList<QByteArray> ownKeys{fileKey, QByteArrayLiteral("picture-options"), QByteArrayLiteral("primary-color"),
                                QByteArrayLiteral("secondary-color"), QByteArrayLiteral("color-shading-type")};
} // namespace

MateWallpaper::MateWallpaper(const QString &savedFile)
    : m_saved(savedFile, QString::fromLatin1(schema))
{
}

bool MateWallpaper::set(const QString &path, const QColor &fill)
{
    if (path.isEmpty()) {
        // No picture, and the colours, shading and style the user had before the first set.
        QList<GSettingsKeys::Write> writes;
        if (const auto saved = m_saved.load())
            for (const GSettingsKeys::Write &write : GSettingsKeys::savedWrites(schema, *saved, ownKeys))
                if (write.key != fileKey)
                    writes.append(write);
        writes.append({fileKey, QString()});
        return GSettingsKeys::writeAndVerify(schema, writes) && m_saved.forget();
    }
    if (!m_saved.load() && GSettingsKeys::hasKey(schema, fileKey)
        && !m_saved.save(GSettingsKeys::readKeys(schema, ownKeys)))
        return false;
    FreshName shown(path);
    if (!GSettingsKeys::writeAndVerify(schema, QList<GSettingsKeys::Write>{{fileKey, shown.path()}}
                                                   + GSettingsKeys::wholeBitmapOn(fill)))
        return false;
    shown.keep();
    return true;
}
