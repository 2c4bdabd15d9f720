#pragma once

#include <QByteArray>
#include <QStringList>

#include <sys/types.h>

// Limits a child process runs under. Zero leaves a limit as inherited.
struct ChildLimits {
    int cpuSeconds = 0;           // processor time before the kernel stops it (SIGXCPU, then SIGKILL)
    int wallSeconds = 0;          // real time before it is killed (SIGALRM)
    qint64 addressSpaceBytes = 0; // virtual memory; not usable under AddressSanitizer
    qint64 fileSizeBytes = 0;     // largest file it may write (SIGXFSZ ignored, so writes fail instead)
};

// How a child process ended.
struct ChildResult {
    bool started = false;
    bool exited = false;
    int exitCode = -1;
    int signal = 0;
    qint64 maxResidentBytes = 0; // peak resident memory of the child
    QByteArray output;           // standard output and standard error together

    bool succeeded() const { return exited && exitCode == 0; }
    QByteArray describe() const;
};

// Runs this test program again with the given arguments under the limits, waiting for it to end.
// The child gets the environment of the test.
ChildResult runSelf(const QStringList &arguments, const ChildLimits &limits = {});

// Starts this test program again without waiting; the caller reaps it with waitChild.
pid_t startSelf(const QStringList &arguments, const ChildLimits &limits = {});
ChildResult waitChild(pid_t pid);

// True when this program is built with AddressSanitizer, which reserves far more address space
// than any limit would allow.
bool builtWithAddressSanitizer();
