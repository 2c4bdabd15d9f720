/*
 * Runs the test program again as a child by fork and exec, with resource limits set in between,
 * and collects its output and the way it ended. Both ways of starting go through spawn, which
 * hands back a pid and the read end of a pipe carrying standard output and error. runSelf drains
 * the pipe and then reaps the child; startSelf parks the descriptor in a table by pid, from which
 * waitChild takes it later.
 */
#include "child_process.h"

#include <QFile>
#include <QHash>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELLAVO_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PELLAVO_TEST_ASAN 1
#endif

namespace {

// A pid of -1 marks a failed start; otherwise the receiver owns outputFd and must see it closed,
// which readAll does.
struct Spawned {
    pid_t pid = -1;
    int outputFd = -1;
};

// Everything the child needs is prepared before fork: after it only async-signal-safe calls run.
Spawned spawn(const QStringList &arguments, const ChildLimits &limits)
{
    QList<QByteArray> words;
    words << QFile::encodeName(QStringLiteral("/proc/self/exe"));
    for (const QString &argument : arguments)
        words << QFile::encodeName(argument);
    // These pointers lead into the arrays held by words, which must stay alive and unchanged until
    // the exec.
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    char exe[4096];
    // readlink writes no terminator, so one byte is kept free for it.
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0)
        return {};
    exe[length] = '\0';

    int pipeFds[2];
    // Close-on-exec drops both pipe ends in the new program, while the copies dup2 makes on
    // standard output and error lack the flag and stay open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return {};
    }
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        if (limits.cpuSeconds > 0) {
            // The soft limit comes five seconds before the hard one: with 10, SIGXCPU arrives at
            // 10 seconds and SIGKILL at 15.
            const rlimit cpu{rlim_t(limits.cpuSeconds), rlim_t(limits.cpuSeconds + 5)};
            setrlimit(RLIMIT_CPU, &cpu);
        }
        if (limits.addressSpaceBytes > 0) {
            const rlimit as{rlim_t(limits.addressSpaceBytes), rlim_t(limits.addressSpaceBytes)};
            setrlimit(RLIMIT_AS, &as);
        }
        if (limits.fileSizeBytes > 0) {
            const rlimit fsize{rlim_t(limits.fileSizeBytes), rlim_t(limits.fileSizeBytes)};
            setrlimit(RLIMIT_FSIZE, &fsize);
            // An ignored SIGXFSZ survives exec; a write beyond the limit then fails with EFBIG.
            signal(SIGXFSZ, SIG_IGN);
        }
        // A pending alarm survives exec, so a child that hangs is ended even if it never returns.
        if (limits.wallSeconds > 0)
            alarm(unsigned(limits.wallSeconds));
        // execv returns only on failure; _exit then leaves without running the parent's exit
        // handlers, and the result shows exit code 127.
        execv(exe, argv.data());
        _exit(127);
    }
    // The parent must give up its write end, or reading would never meet the end of the pipe.
    close(pipeFds[1]);
    return {pid, pipeFds[0]};
}

// Takes over the descriptor and closes it. Reading stops at the end of the pipe or at an error
// other than an interruption, which includes an empty non-blocking pipe.
QByteArray readAll(int fd)
{
    QByteArray all;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            all.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    close(fd);
    return all;
}

ChildResult reap(pid_t pid, QByteArray output)
{
    ChildResult result;
    result.started = true;
    result.output = std::move(output);
    int status = 0;
    rusage usage{};
    pid_t waited;
    do {
        waited = wait4(pid, &status, 0, &usage);
    } while (waited < 0 && errno == EINTR);
    if (waited != pid)
        return result;
    // Linux counts ru_maxrss in kilobytes, so 2048 becomes 2097152 bytes.
    result.maxResidentBytes = qint64(usage.ru_maxrss) * 1024;
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

// Output of children that were started without waiting, read when they are reaped.
QHash<pid_t, int> &pendingOutputs()
{
    static QHash<pid_t, int> pending;
    return pending;
}

} // namespace

QByteArray ChildResult::describe() const
{
    QByteArray text;
    if (!started)
        text = "not started";
    else if (exited)
        text = "exit code " + QByteArray::number(exitCode);
    else
        text = "killed by signal " + QByteArray::number(signal);
    if (!output.isEmpty())
        text += ": " + output.trimmed().right(2000);
    return text;
}

ChildResult runSelf(const QStringList &arguments, const ChildLimits &limits)
{
    const Spawned child = spawn(arguments, limits);
    if (child.pid < 0)
        return {};
    // Reading comes before reaping, so a child with much output is not stuck on a full pipe.
    QByteArray output = readAll(child.outputFd);
    return reap(child.pid, std::move(output));
}

pid_t startSelf(const QStringList &arguments, const ChildLimits &limits)
{
    const Spawned child = spawn(arguments, limits);
    if (child.pid > 0)
        pendingOutputs().insert(child.pid, child.outputFd);
    return child.pid;
}

ChildResult waitChild(pid_t pid)
{
    // take also removes the entry, and gives 0 for a pid that has none.
    const int fd = pendingOutputs().take(pid);
    QByteArray output;
    // The child may still be writing; read what it wrote before it ended, without blocking on a
    // pipe that a killed child can no longer close for us.
    ChildResult result = reap(pid, {});
    if (fd > 0) {
        fcntl(fd, F_SETFL, O_NONBLOCK);
        result.output = readAll(fd);
    }
    return result;
}

bool builtWithAddressSanitizer()
{
#ifdef PELLAVO_TEST_ASAN
    return true;
#else
    return false;
#endif
}
