#pragma once

#include "platform/desktop/desktop_wallpaper.h"

// MATE keeps the picture as a plain path and has no "no picture" style: an empty file name is its
// own way to show the plain colour.
class MateWallpaper : public DesktopWallpaper {
public:
    bool set(const QString &path, const QColor &fill) override;
};
