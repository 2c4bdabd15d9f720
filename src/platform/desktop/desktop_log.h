#pragma once

#include <QLoggingCategory>
#include <QString>

// Why setting or removing the wallpaper failed, for a user who runs Pellavo from a terminal and for
// bug reports; the message box itself never says more than that it failed. Warnings are on unless
// the user turns them off (QT_LOGGING_RULES="pellavo.desktop.warning=false").
Q_DECLARE_LOGGING_CATEGORY(desktopLog)

// Writes one line naming the desktop, the step that failed and its cause, and gives false so that a
// backend can end with it.
bool desktopFailure(const QString &desktop, const QString &step, const QString &reason);
