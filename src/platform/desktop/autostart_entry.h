#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>

// The XDG autostart entry that puts the wallpaper back on the root window at login.
namespace AutostartEntry {

// The file name inside the autostart folder.
QString fileName();

// An Exec line for the program and its arguments. Each word is quoted only when it holds a reserved
// character, and escaped for the desktop file's string values; the launcher splits it into the same
// words without a shell.
QString execLine(const QStringList &words);

// The entry starts the program in its restore mode (restore_mode.h) with the bitmap and the fill colour.
QByteArray content(const QString &program, const QString &bitmap, const QColor &fill);

// Writes the entry whole or not at all, replacing whatever an earlier version of Pellavo wrote there.
bool write(const QString &folder, const QString &program, const QString &bitmap, const QColor &fill);

// Removes the entry; true when none is left.
bool remove(const QString &folder);

} // namespace AutostartEntry
