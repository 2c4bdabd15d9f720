#pragma once

#include <QStringList>

class QMimeData;

// The dropped-file list of a drag: the local files among its URLs, in the order of the source.
// Drag data offers that list only when it holds at least one local file.
bool offersFileList(const QMimeData *data);
QStringList droppedFiles(const QMimeData *data);
