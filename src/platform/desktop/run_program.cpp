/*
 * Runs another program to its end, blocking the caller, and turns whatever went wrong into one
 * sentence that starts with the program's file name. Start, finish, kind of exit and exit code are
 * checked in that order; the first check that fails returns with the output left empty.
 */
#include "platform/desktop/run_program.h"

#include <QFileInfo>
#include <QProcess>

namespace {

// The first line the program wrote on its error output, which usually names the cause.
QString firstErrorLine(QProcess &process)
{
    const QString text = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    // The text was trimmed first, so leading blank lines cannot make this line empty; the second
    // trim drops a carriage return.
    return text.section(u'\n', 0, 0).trimmed().left(300);
}

} // namespace

ProgramRun runProgram(const QString &program, const QStringList &arguments, int timeoutMs)
{
    const QString name = QFileInfo(program).fileName();
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // A program that reads its input gets end of file at once instead of waiting until the
    // timeout.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(timeoutMs))
        return {false, name + QStringLiteral(" could not be started: ") + process.errorString(), {}};
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return {false, name + QStringLiteral(" did not finish within %1 s").arg(timeoutMs / 1000), {}};
    }
    // Must come before the exit code, which means something only after a normal exit.
    if (process.exitStatus() != QProcess::NormalExit)
        return {false, name + QStringLiteral(" crashed"), {}};
    if (process.exitCode() != 0) {
        QString failure = name + QStringLiteral(" exited with status %1").arg(process.exitCode());
        const QString said = firstErrorLine(process);
        if (!said.isEmpty())
            failure += QStringLiteral(": ") + said;
        return {false, failure, {}};
    }
    return {true, {}, process.readAllStandardOutput()};
}
