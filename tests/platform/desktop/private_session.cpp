/*
 * Starts the running test program again as a child process with a changed environment, waits for
 * it and passes on its exit code. A marker variable in that environment tells the inner copy that
 * it is the inner one, so it goes on to its tests instead of starting a third.
 */
#include "private_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {
const char marker[] = "PELLAVO_TEST_PRIVATE_HOME";
}

std::optional<int> rerunInPrivateHome(bool withSessionBus)
{
    if (qEnvironmentVariableIsSet(marker))
        return std::nullopt;
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fputs("no temporary folder\n", stderr);
        return 1;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"home", "config", "cache", "data", "runtime"}) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        // A runtime folder has to be closed to other users, and mkpath alone would leave its mode
        // to the umask.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    environment.insert(QString::fromLatin1(marker), QStringLiteral("1"));
    environment.insert(QStringLiteral("HOME"), folder.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("runtime")));
    if (!withSessionBus)
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

    QStringList arguments = QCoreApplication::arguments();
    QString program = arguments.takeFirst();
    if (withSessionBus) {
        // With a bus, "tst -v2" becomes "dbus-run-session -- tst -v2"; the "--" keeps the test's
        // own options from being read as options of dbus-run-session.
        arguments.prepend(program);
        arguments.prepend(QStringLiteral("--"));
        program = QStringLiteral("dbus-run-session");
    }
    QProcess inner;
    inner.setProcessEnvironment(environment);
    inner.setProcessChannelMode(QProcess::ForwardedChannels);
    inner.start(program, arguments);
    if (!inner.waitForStarted(10000)) {
        std::fprintf(stderr, "could not start %s\n", qPrintable(program));
        return 1;
    }
    // Waits without a limit, because the temporary folder is deleted when this function returns.
    inner.waitForFinished(-1);
    return inner.exitStatus() == QProcess::NormalExit ? inner.exitCode() : 1;
}

QString privateConfigHome() { return qEnvironmentVariable("XDG_CONFIG_HOME"); }
