/*
 * Runs the real program on a private X server and drives it from outside through command-line
 * tools. The constructor starts Xvfb and learns its display number through a pipe; environment()
 * passes that number on, and run() starts a tool with it and collects what it prints. Window
 * search, titles and screenshots are built on run(), so a failed tool reaches them as empty
 * output. The functions at the end prepare a temporary home and set the wallpaper there by key
 * presses.
 */
#include "xvfb_display.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <unistd.h>

XvfbDisplay::XvfbDisplay(int width, int height)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    m_server.setProgram(QStringLiteral("Xvfb"));
    // With -displayfd the server picks a free display number itself and writes it to the given
    // descriptor. The screen text for the default size is 1280x1024x24, the last part being the
    // colour depth.
    m_server.setArguments({QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-noreset"),
                           QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                           QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height)});
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The write end of the pipe must reach Xvfb, so it is not closed on exec.
    m_server.setChildProcessModifier([fd = fds[0]] { ::close(fd); });
    m_server.start();
    m_server.waitForStarted(10000);
    ::close(fds[1]);
    // The number ends with a newline: "99\n" gives the name ":99". Our copy of the write end is
    // closed by now, so a server that dies early ends the loop with end of file instead of leaving
    // it blocked.
    QByteArray number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (!number.isEmpty() && m_server.state() == QProcess::Running)
        m_name = QStringLiteral(":") + QString::fromLatin1(number);
}

XvfbDisplay::~XvfbDisplay() { stop(); }

void XvfbDisplay::stop()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(2000);
    }
}

QProcessEnvironment XvfbDisplay::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_name);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // A toolkit that prefers Wayland would otherwise open its windows in the session the tests
    // were started from.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

QByteArray XvfbDisplay::run(const QString &program, const QStringList &arguments, int timeoutMs) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(program, arguments);
    // A failed start, a timeout, a crash and a non-zero exit code are treated alike. Callers
    // cannot tell them from a success that printed nothing.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    return process.readAllStandardOutput();
}

QString XvfbDisplay::waitForWindow(const QString &titlePattern, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const QByteArray out =
            run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), titlePattern});
        const QList<QByteArray> ids = out.trimmed().split('\n');
        // Splitting empty output still yields one empty element, so the first id itself has to be
        // checked. When several windows match, the first one listed is taken.
        if (!ids.isEmpty() && !ids.constFirst().isEmpty())
            return QString::fromLatin1(ids.constFirst());
        QThread::msleep(100);
    }
    return {};
}

QString XvfbDisplay::windowTitle(const QString &windowId) const
{
    return QString::fromUtf8(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), windowId}).trimmed());
}

QImage XvfbDisplay::screenshot() const
{
    return QImage::fromData(run(QStringLiteral("/usr/bin/import"),
                                {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")}),
                            "PNG");
}

ProgramCopy::ProgramCopy()
{
    QFile::copy(QStringLiteral(PELLAVO_EXECUTABLE), executable());
    // The decoders the program loads when a picture of their kind comes lie beside it.
    const QDir built = QFileInfo(QStringLiteral(PELLAVO_EXECUTABLE)).dir();
    for (const QString &module : built.entryList({QStringLiteral("pellavo-*.so")}, QDir::Files))
        QFile::copy(built.filePath(module), path(module));
}

QProcessEnvironment x11DesktopEnvironment(const XvfbDisplay &display, const QTemporaryDir &home)
{
    QProcessEnvironment environment = display.environment();
    environment.insert(QStringLiteral("PELLAVO_DESKTOP"), QStringLiteral("x11"));
    environment.insert(QStringLiteral("HOME"), home.path());
    // setWallpaperFromKeyboard() looks for the login entry under this same config folder, so the
    // two must change together.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    return environment;
}

QString setWallpaperFromKeyboard(const XvfbDisplay &display, const QString &window, const QTemporaryDir &home)
{
    // The key presses name no window and go to whichever has the focus, hence the wait for it
    // first.
    display.run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    display.run(QStringLiteral("xdotool"),
                {QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
    // An entry left from an earlier call would end the wait at once, so `home` should not hold one
    // yet.
    const QString entry = home.filePath(QStringLiteral("config/autostart/pellavo-wallpaper.desktop"));
    QDeadlineTimer deadline(WaitLimitMs);
    while (!QFile::exists(entry) && !deadline.hasExpired())
        QThread::msleep(50);
    return QFile::exists(entry) ? entry : QString();
}
