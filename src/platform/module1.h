#pragma once

#include "platform/monitors.h"

#include <QList>
#include <QRect>
#include <QSize>

class QWidget;

// Routines of the system the windows call directly: the screen's size and the placing of windows on it.
class Module1 {
public:
    virtual ~Module1() = default;
    // The primary monitor's size in its own pixels, asked of the display server at each call, so a
    // scaled display gets a wallpaper at its real resolution and a changed monitor counts at once.
    virtual QSize displaySize() const = 0;
    // Every monitor in its own pixels, the primary first, asked at each call like displaySize().
    virtual QList<Monitor> monitors() const { return {Monitor{QString(), QRect(QPoint(0, 0), displaySize()), true}}; }
    // The primary screen's area in logical pixels, where windows are placed.
    virtual QRect screenArea() const = 0;
    // Monitor pixels per logical pixel on the primary screen: what a picture's device pixel ratio
    // must be to show one of its pixels on one of the monitor's.
    virtual qreal screenPixelRatio() const = 0;
    // Puts a top-level window on the primary screen, covering all of it.
    virtual void coverScreen(QWidget &window) const = 0;
};

class QtModule1 : public Module1 {
public:
    QSize displaySize() const override;
    QList<Monitor> monitors() const override;
    QRect screenArea() const override;
    qreal screenPixelRatio() const override;
    void coverScreen(QWidget &window) const override;
};

// The system's own routines, for windows that are not handed others.
const Module1 &systemModule1();
