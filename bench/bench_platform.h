#pragma once

#include "platform/platform.h"

#include <QString>
#include <QStringList>

#include <functional>

// The real services of the machine with a program folder of the benchmark's choosing.
Platform benchPlatform(const QString &programFolder, const QStringList &arguments = {});

// Creates `count` empty files spread over a small tree of folders below `root`, in a shuffled
// order; returns their paths.
QStringList makeFileTree(const QString &root, int count);

// Every prefix up to each "/" and the whole path, looked up with lstat: what any expansion of the
// paths must at least cost.
void lstatEveryPrefix(const QStringList &paths);

// The best of `runs` timings of the work, in milliseconds.
double bestOf(int runs, const std::function<void()> &work);
