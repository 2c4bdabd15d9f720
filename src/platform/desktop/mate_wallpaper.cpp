/*
 * Writes the picture path together with the fill settings in one verified batch; keep() is called
 * on the fresh name after that batch has succeeded, so a failed write leaves it uncalled.
 */
#include "platform/desktop/mate_wallpaper.h"

#include "platform/desktop/fresh_name.h"
#include "platform/desktop/gsettings_keys.h"

namespace {
const QByteArray schema = QByteArrayLiteral("org.mate.background");
const QByteArray fileKey = QByteArrayLiteral("picture-filename");
} // namespace

bool MateWallpaper::set(const QString &path, const QColor &fill)
{
    // A removal writes the file key alone and leaves the colour keys as they are.
    if (path.isEmpty())
        return GSettingsKeys::writeAndVerify(schema, {{fileKey, QString()}});
    FreshName shown(path);
    if (!GSettingsKeys::writeAndVerify(schema, QList<GSettingsKeys::Write>{{fileKey, shown.path()}}
                                                   + GSettingsKeys::wholeBitmapOn(fill)))
        return false;
    shown.keep();
    return true;
}
