#pragma once

#include <QString>

class FileSystem;

// The help file's path: "Pellavo.qch" in the program folder. An installed program keeps no help there,
// so when that file is missing and the installed data folder has one, that one is taken. When neither
// exists the program folder's path is given, and the viewer reports it missing.
QString helpFilePath(const QString &programFolder, const QString &installedDataFolder, const FileSystem &fileSystem);
