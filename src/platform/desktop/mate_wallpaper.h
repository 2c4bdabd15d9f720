#pragma once

#include "platform/desktop/desktop_wallpaper.h"
#include "platform/desktop/saved_background.h"

// MATE keeps the picture as a plain path and has no "no picture" style: an empty file name is its
// own way to show the plain colour.
class MateWallpaper : public DesktopWallpaper {
public:
    // savedFile keeps the background the user had before the first set.
    explicit MateWallpaper(const QString &savedFile = SavedBackground::defaultFile());
    bool set(const QString &path, const QColor &fill) override;

private:
    SavedBackground m_saved;
};
