#pragma once

#include <QThread>

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

// Runs body(begin, end) over the rows [0, rows) split among the machine's cores, for per-pixel work
// that is the same in every row; `work` (about a unit a pixel) keeps small jobs on this thread. The
// body must not throw.
template <typename Body> void onCores(int rows, qint64 work, const Body &body)
{
    constexpr qint64 WorkPerThread = qint64(1) << 16;
    const int parts = int(std::clamp<qint64>(work / WorkPerThread, 1, std::min(rows, QThread::idealThreadCount())));
    if (parts <= 1) {
        body(0, rows);
        return;
    }
    std::vector<std::thread> workers;
    int done = 0;
    for (int part = 1; part < parts; ++part) {
        const int begin = int(qint64(rows) * part / parts), end = int(qint64(rows) * (part + 1) / parts);
        try {
            workers.emplace_back([&body, begin, end] { body(begin, end); });
            done = part;
        } catch (const std::system_error &) {
            break; // no more threads to be had: this thread does what is left
        }
    }
    body(0, int(qint64(rows) / parts));
    if (done + 1 < parts)
        body(int(qint64(rows) * (done + 1) / parts), rows);
    for (std::thread &worker : workers)
        worker.join();
}
