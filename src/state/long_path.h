#pragma once

#include <QString>

class FileSystem;

// Rewrites a path so that every folder and the final name read as the file system stores them (a
// short alias or a name in another letter case becomes the stored long name). A relative path is made
// absolute first. After any failure, a path that names nothing above all, FN keeps exactly the text given.
// When ignoresCase is given, it is set to FileSystem::ignoresCase() of the result, at no cost for a
// path that names something.
void ChangeLongfile(QString &FN, const FileSystem &fileSystem, bool *ignoresCase = nullptr);
