#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// How a program run ended: ok, or why not in words fit for a log line ("swaymsg exited with status 1:
// Error: ...").
struct ProgramRun {
    bool ok = false;
    QString failure;
    QByteArray output; // what it wrote on its standard output
};

// Runs a program with an argument list, never through a shell; ok when it ran and exited with status 0
// within the time allowed (a program still running then is stopped and counts as failed).
ProgramRun runProgram(const QString &program, const QStringList &arguments, int timeoutMs = 30000);
