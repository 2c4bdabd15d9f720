/*
 * Helpers with which the desktop tests stand in for outside programs and look at what those were
 * told. writeStandIn drops a shell script that logs its arguments to a file, and recordedCalls
 * parses that log back into lists of words, so the two must agree on the byte layout. FailureLog
 * swaps Qt's message handler for one that keeps the desktop layer's lines in globals of this file.
 * patternPicture computes pixels from a seed, so a test can rebuild the expected picture instead
 * of storing it.
 */
#include "desktop_test_util.h"
#include "wait_limit.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>

namespace {

// Guards failureLines, because Qt calls the message handler on whichever thread logs.
QMutex failureMutex;
QStringList failureLines;
QtMessageHandler previousHandler = nullptr;

void recordFailure(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && qstrcmp(context.category, "pellavo.desktop") == 0) {
        const QMutexLocker lock(&failureMutex);
        // A line of another severity gets a prefix, so a test that compares the exact text fails
        // on it.
        failureLines << (type == QtWarningMsg ? message : QStringLiteral("<not a warning> ") + message);
        return;
    }
    previousHandler(type, context, message);
}

} // namespace

// The handler and the lines are global, so two logs alive at once would share them.
FailureLog::FailureLog() { previousHandler = qInstallMessageHandler(recordFailure); }

FailureLog::~FailureLog()
{
    qInstallMessageHandler(previousHandler);
    clear();
}

QStringList FailureLog::lines() const
{
    const QMutexLocker lock(&failureMutex);
    return failureLines;
}

void FailureLog::clear()
{
    const QMutexLocker lock(&failureMutex);
    failureLines.clear();
}

std::optional<QByteArray> runTool(const QString &program, const QStringList &arguments,
                                  const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // waitForFinished also returns false when the program could not be started.
    if (!process.waitForFinished(WaitLimitMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

QString writeStandIn(const QString &folder, const QString &name)
{
    const QString path = QDir(folder).filePath(name);
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    // A call without arguments writes just the byte 1 and reads back as an empty list. Without a
    // .status file the script exits with 0.
    script.write("#!/bin/sh\n"
                 "here=$(dirname \"$0\")\n"
                 "for a in \"$@\"; do printf '%s\\0' \"$a\"; done >> \"$here/"
                 + name.toUtf8()
                 + ".calls\"\n"
                   "printf '\\001' >> \"$here/"
                 + name.toUtf8()
                 + ".calls\"\n"
                   "cat \"$here/"
                 + name.toUtf8()
                 + ".output\" 2>/dev/null\n"
                   "status=$(cat \"$here/"
                 + name.toUtf8()
                 + ".status\" 2>/dev/null)\n"
                   "exit ${status:-0}\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

QList<QStringList> recordedCalls(const QString &folder, const QString &name)
{
    QFile file(QDir(folder).filePath(name + QStringLiteral(".calls")));
    QList<QStringList> calls;
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    // Each call is its words, each ended by NUL, then the byte 1.
    const QByteArray data = file.readAll();
    QStringList words;
    QByteArray word;
    for (const char c : data) {
        if (c == '\1') {
            // Words not yet followed by the byte 1 are left out of the result.
            calls << words;
            words.clear();
        } else if (c == '\0') {
            words << QString::fromUtf8(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return calls;
}

QImage patternPicture(int width, int height, int seed)
{
    QImage picture(width, height, QImage::Format_RGB32);
    // With seed 1 the pixel at (0, 0) is (31, 17, 1) and its right neighbour (38, 17, 1).
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb((x * 7 + seed * 31) & 255, (y * 5 + seed * 17) & 255, (x * y + seed) & 255));
    return picture;
}

QString writePatternBitmap(const QString &path, int width, int height, int seed)
{
    return patternPicture(width, height, seed).save(path, "BMP") ? path : QString();
}
