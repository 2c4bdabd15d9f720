#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <utility>

// Where the time of a composition goes, for the benchmark's --times: each step adds its wall time
// under its name. Off unless a program turns it on, and then a step costs two clock reads.
namespace StepTimes {

void enable();
bool enabled();
// Adds to the step's total; steps on other threads may add at the same time.
void add(const char *step, qint64 nanoseconds);
// The steps in the order they first finished, in milliseconds.
QList<std::pair<QString, double>> totals();

// Times the rest of the enclosing block as one step.
class Scope {
public:
    explicit Scope(const char *step)
        : m_step(enabled() ? step : nullptr)
    {
        if (m_step)
            m_timer.start();
    }
    ~Scope()
    {
        if (m_step)
            add(m_step, m_timer.nsecsElapsed());
    }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    const char *m_step;
    QElapsedTimer m_timer;
};

} // namespace StepTimes
