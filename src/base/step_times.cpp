/*
 * Sums step durations by name in one list that a mutex guards for the whole program, while a
 * separate atomic flag tells timing scopes whether to measure.
 */
#include "base/step_times.h"

#include <atomic>
#include <mutex>

namespace StepTimes {

namespace {

std::atomic<bool> on{false};
std::mutex mutex;
QList<std::pair<QString, qint64>> steps;

} // namespace

void enable() { on.store(true, std::memory_order_relaxed); }

bool enabled() { return on.load(std::memory_order_relaxed); }

void add(const char *step, qint64 nanoseconds)
{
    const std::lock_guard<std::mutex> lock(mutex);
    const QString name = QString::fromUtf8(step);
    // Names match by their text, so different literals with equal characters share one total.
    for (auto &entry : steps) {
        if (entry.first == name) {
            entry.second += nanoseconds;
            return;
        }
    }
    steps.append({name, nanoseconds});
}

QList<std::pair<QString, double>> totals()
{
    const std::lock_guard<std::mutex> lock(mutex);
    QList<std::pair<QString, double>> result;
    // Nanoseconds become milliseconds: 2500000 gives 2.5.
    for (const auto &entry : std::as_const(steps))
        result.append({entry.first, entry.second / 1e6});
    return result;
}

} // namespace StepTimes
