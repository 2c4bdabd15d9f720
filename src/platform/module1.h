#pragma once

#include <QSize>

// Routines of the system the main window calls directly.
class Module1 {
public:
    virtual ~Module1() = default;
    // The primary screen's size in device pixels, so a HiDPI display gets a wallpaper at its real resolution.
    virtual QSize displaySize() const = 0;
};

class QtModule1 : public Module1 {
public:
    QSize displaySize() const override;
};
