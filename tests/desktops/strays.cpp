#include "strays.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace {

pid_t parentOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The parent follows the command name, which is in parentheses and may hold blanks.
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2).split(' ').value(1).toInt();
}

// Processes that the desktop's components started and left behind (plasmashell's helpers detach
// themselves); they hold the test's output open. They are known by this test's private runtime folder
// in their environment; this test, the session that runs it and its bus are left alone.
QList<pid_t> strays()
{
    const QByteArray marker = "XDG_RUNTIME_DIR=" + QFile::encodeName(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    QList<pid_t> ancestors;
    for (pid_t pid = ::getpid(); pid > 1; pid = parentOf(pid))
        ancestors << pid;
    QList<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number || ancestors.contains(pid) || ancestors.contains(parentOf(pid)))
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(marker))
            found << pid;
    }
    return found;
}

} // namespace

void endStrays()
{
    for (const pid_t pid : strays())
        ::kill(pid, SIGTERM);
    QThread::msleep(500);
    for (const pid_t pid : strays())
        ::kill(pid, SIGKILL);
}
