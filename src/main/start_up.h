#pragma once

#include <QStringList>

// What the program does around its main window at start: shared by main() and the start-up
// benchmark, so that the benchmark times the program's own start.

// Every word after the program's name, as picture paths.
QStringList programWords(int argc, char *argv[]);

// Names the application for Qt and the desktop, gives it its icon and Qt's texts in Japanese; after
// QApplication exists.
void prepareApplication();
