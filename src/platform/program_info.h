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

// The folder of the executable when programFolder() is the per-user folder instead, because the
// executable's folder cannot be written; empty when it is the program folder itself.
QString readOnlyProgramFolder();

// The folder an installed program keeps its read-only data in (the help file), found from the
// executable's own place so that an install under any prefix finds it.
QString installedDataFolder();

} // namespace ProgramInfo
