#pragma once

#include "picture/picture_format.h"

// A kind whose decoder brings libraries that take milliseconds to load and set up (libheif with its
// codecs, libjxl with libhwy) is decoded by a module of its own, loaded only when the first picture
// of that kind comes, so that a program that shows a JPEG never loads them. The module exports one
// C function that gives the decoding half of its PictureFormat (colour and decode), or null when the
// module was built for another version of the program than `programVersion` (a package upgraded
// under a running program); its references into the engine are resolved against the program, which
// exports its symbols for them.
using FormatModuleEntry = const PictureFormat *(*)(const char *programVersion);

// The decoding half of a kind: `linked` when the module's code is linked into this program (the
// tests and the fuzz targets link it whole), otherwise the module named `file` (pellavo-heif.so),
// loaded once from the program's own folder, or else from the installed module folder, and asked
// for its `entry`. Raises PictureError, naming the loader's reason, when no module can be loaded.
const PictureFormat &formatModule(const char *file, const char *entry, FormatModuleEntry linked);
