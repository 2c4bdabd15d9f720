#pragma once

#include <QString>

// Asks a window to close as a window manager's close box does: a WM_DELETE_WINDOW message.
bool sendCloseRequest(const QString &displayName, const QString &windowId);
