#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

// The X11 login entry starts pellavo itself to show the wallpaper again: an environment variable on
// its Exec line asks for that, so the command line's words stay picture paths in every other start,
// and a copy of the one executable is all a user needs.
namespace RestoreMode {

// The variable the login entry sets, and the value it gives it.
QString variable();
QString value();

// The words after the program's name on the entry's Exec line: the bitmap and the fill colour.
QStringList arguments(const QString &bitmap, const QColor &fill);

// Called first in main(), before any window or other instance is looked at. When the variable is set,
// shows the bitmap named by the words on the root window and gives the exit status; nullopt otherwise.
// In a session of another desktop than the plain X11 one it does nothing and gives 0.
std::optional<int> runIfRequested(int argc, char *argv[]);

} // namespace RestoreMode
