#pragma once

#include <QString>

// Desktops that cache pictures by file name keep showing the old content when the same name is set
// again. This gives the file a new name in its own folder (a hard link, or a copy where links are not
// possible) and removes the names given to it before. Returns the new path, or an empty text.
QString freshNameFor(const QString &path);

// Removes every name freshNameFor gave to the file at path, except `keep`.
void removeFreshNames(const QString &path, const QString &keep = QString());
