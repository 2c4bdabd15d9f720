#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

// The fill colour for tests in which the strips around a bitmap play no part.
inline const QColor anyFill{40, 80, 120};

// Runs a program with the test's own environment and gives its standard output, or nullopt when it
// fails to run or exits with another status than 0.
std::optional<QByteArray> runTool(const QString &program, const QStringList &arguments,
                                  const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// Writes a recording stand-in for a program into folder: each call appends its arguments, each ended
// by a NUL, and the byte 1 to folder/<name>.calls, writes folder/<name>.output on its standard output
// and exits with the status in folder/<name>.status.
QString writeStandIn(const QString &folder, const QString &name);
// The calls a stand-in recorded, oldest first.
QList<QStringList> recordedCalls(const QString &folder, const QString &name);

// A 24-bit BMP with a pattern of distinct pixels, so a shifted or scaled copy does not compare equal.
QString writePatternBitmap(const QString &path, int width, int height, int seed);
QImage patternPicture(int width, int height, int seed);

// Records the lines the desktop layer writes about failures (category pellavo.desktop) while it lives,
// instead of printing them.
class FailureLog {
public:
    FailureLog();
    ~FailureLog();
    FailureLog(const FailureLog &) = delete;
    FailureLog &operator=(const FailureLog &) = delete;

    QStringList lines() const;
    void clear();
};
