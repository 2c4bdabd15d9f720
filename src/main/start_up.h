#pragma once

#include <QStringList>

struct Platform;

// What the program does around its main window at start: shared by main() and the start-up
// benchmark, so that the benchmark times the program's own start.

// Every word after the program's name, as picture paths.
QStringList programWords(int argc, char *argv[]);

// Names the application for Qt and the desktop, gives it its icon and Qt's texts in Japanese; after
// QApplication exists.
void prepareApplication();

// The program's run once its application exists: a start with the settings file of a window already
// open gives that window its words and ends; otherwise the main window is shown and serves later
// starts until it closes. The application's exit code.
int runProgram(const Platform &platform, const QStringList &words);
