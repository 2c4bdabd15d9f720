#pragma once

#include <QString>

// The program's title, version and folder.
namespace ProgramInfo {

QString title();
int versionMajor();
int versionMinor();
int versionRevision();

// The folder of the executable without a trailing "/" when the user can write there; otherwise the
// per-user data folder, created on demand, since an installed program cannot keep files beside itself.
QString programFolder();

// The folder an installed program keeps its read-only data in (the help file), found from the
// executable's own place so that an install under any prefix finds it.
QString installedDataFolder();

// Makes the built-in pictures (the program's icon) available. They live in the static library, whose
// resources a program does not get unless it asks; safe to call more than once.
void loadResources();

} // namespace ProgramInfo
