#pragma once

#include <QString>
#include <QStringList>

// Runs a program with an argument list, never through a shell; true when it ran and exited with
// status 0 within the time allowed (a program still running then is stopped and counts as failed).
bool runProgram(const QString &program, const QStringList &arguments, int timeoutMs = 30000);
