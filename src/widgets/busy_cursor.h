#pragma once

#include <QGuiApplication>

// The busy cursor (Qt::WaitCursor) over the program's windows for as long as the object lives, for
// the work the user waits on: loading and composing a picture, writing and setting the wallpaper.
// Restored on every way out, a thrown error included; keep message boxes outside its life.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};
