/*
 * Brings up kwin_wayland with plasmashell, or gnome-shell, without a real screen, so that a test
 * can run the program at a chosen display scale and read the desktop's wallpaper settings back.
 * start() launches the servers in the order they depend on each other and waits for a sign of life
 * from them: a socket, a bus name or a D-Bus answer. It also settles the socket names that
 * environment() hands to the program, so it has to succeed first. The GNOME session derives from
 * the KDE one for its stubs and base environment, yet starts none of its processes.
 */
#include "display_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include "strays.h"

#include "platform/desktop/desktop_chooser.h"
#include "platform/desktop/desktop_wallpaper.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QRegularExpression>

namespace {

// kwin_wayland on a virtual output, whose size it takes in logical pixels: only the display size the
// program reads is checked here.
class KwinSession : public Session {
public:
    KwinSession(QSize logical, qreal scale)
        : m_logical(logical)
        , m_scale(scale)
    {
    }
    // Ends plasmashell first, then the activity manager, and the compositor last, so that the
    // clients do not lose their display while they close. Processes that never started are passed
    // over, so a session can be destroyed after start() failed halfway.
    ~KwinSession() override
    {
        for (QProcess *process : {&m_plasma, &m_activities, &m_kwin})
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000))
                    process->kill();
                process->waitForFinished(2000);
            }
        // plasmashell's helpers (kded5, kioslave5) detach themselves.
        endStrays();
    }
    bool start(QString *failure) override
    {
        // Kept in a member because kwin runs from the copy in this folder. It is declared ahead of
        // the QProcess members and so is removed only after they are destroyed.
        m_folder = std::make_unique<QTemporaryDir>();
        // The installed binary carries a file capability that root in a container may not take up; a
        // copy of it, under the same name, carries none.
        const QString kwin = m_folder->filePath(QStringLiteral("kwin_wayland"));
        // QFile::copy() brings the permission bits along, so the copy can be executed, but not the
        // extended attributes in which Linux stores file capabilities.
        if (!QFile::copy(QStringLiteral("/usr/bin/kwin_wayland"), kwin)) {
            *failure = QStringLiteral("no kwin_wayland to copy");
            return false;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_kwin.setProcessEnvironment(env);
        m_kwin.setProcessChannelMode(QProcess::MergedChannels);
        m_kwin.setStandardOutputFile(QDir::temp().filePath(
            QStringLiteral("pellavo-display-kwin-%1.log").arg(QCoreApplication::applicationPid())));
        // The process ID keeps test programs that run side by side from claiming the same socket.
        // This is the bare name for --socket; the full path replaces it once the compositor is up.
        m_socket = QStringLiteral("pellavo-kwin-%1").arg(QCoreApplication::applicationPid());
        m_kwin.start(kwin, {QStringLiteral("--virtual"), QStringLiteral("--width"), QString::number(m_logical.width()),
                            QStringLiteral("--height"), QString::number(m_logical.height()), QStringLiteral("--scale"),
                            QString::number(m_scale), QStringLiteral("--socket"), m_socket});
        m_kwin.waitForStarted(10000);
        const QString socket = QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(m_socket);
        if (!waitUntil([&] { return m_kwin.state() == QProcess::Running && QFileInfo::exists(socket); })) {
            *failure = QStringLiteral("kwin_wayland made no socket (its output is in %1)").arg(QDir::tempPath());
            return false;
        }
        // From here on the member is an absolute path, which Wayland clients take as it stands in
        // WAYLAND_DISPLAY. environment() and startPlasma() count on that.
        m_socket = socket;
        return startPlasma(failure);
    }
    QList<SessionMonitor> monitors() const override
    {
        // The pixel size is worked out, not read back: 2560 x 1600 logical at scale 1.5 gives 3840
        // x 2400.
        return {{QStringLiteral("Virtual-0"),
                 QSize(qRound(m_logical.width() * m_scale), qRound(m_logical.height() * m_scale)), false}};
    }
    // With no way to read the screen, the functions after this one, down to press(), only give
    // Session's pure virtual ones an empty body. GnomeSession inherits them unchanged.
    bool readsScreen() const override { return false; }
    QImage shot(const SessionMonitor &) const override { return {}; }
    QRect windowOn(const QString &, const SessionMonitor &) const override { return {}; }
    QStringList titles() const override { return {}; }
    QString titleFor(const QString &) const override { return {}; }
    void press(const QString &, const QStringList &) const override {}
    QProcessEnvironment environment(const QString &home) const override
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_socket);
        env.insert(QStringLiteral("HOME"), home);
        // Moves the runtime folder away from the one where the compositor put its socket. A bare
        // socket name would be searched for in the new folder and not found, hence the full path
        // above. The folder is named here but not created.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        return env;
    }
    QImage expected(const QImage &bitmap, QSize) const override { return bitmap; }
    std::unique_ptr<DesktopWallpaper> wallpaper() const override
    {
        return makeDesktopWallpaper(DesktopKind::Kde, DesktopEnvironment());
    }
    // Has plasmashell run a small script and takes the text it prints, which comes back as the
    // reply's first argument.
    QStringList wallpaperSettings() const override
    {
        // What the shell keeps of the first screen's wallpaper, as its own script reads it.
        QDBusMessage message =
            QDBusMessage::createMethodCall(QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
                                           QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
        // currentConfigGroup has to be set before readConfig(), which reads from that group. The
        // doubled backslashes leave the newlines to the script's own strings, so the printed text
        // has one line each for the plugin, Image, Color and FillMode.
        message.setArguments({QStringLiteral(
            "var d = desktops()[0];\n"
            "d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
            "print(\"plugin=\" + d.wallpaperPlugin + \"\\nImage=\" + d.readConfig(\"Image\") + \"\\nColor=\"\n"
            "      + d.readConfig(\"Color\") + \"\\nFillMode=\" + d.readConfig(\"FillMode\"));\n")});
        const QDBusMessage reply = QDBusConnection::sessionBus().call(message);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {QStringLiteral("error=") + reply.errorMessage()};
        // SkipEmptyParts drops the empty piece after the last newline. A key without a value
        // stays, since its line still holds the name, as in "Color=".
        return reply.arguments().constFirst().toString().split(u'\n', Qt::SkipEmptyParts);
    }

private:
    // Plasma's shell on the compositor, drawing in software; it aborts unless the activity manager runs.
    bool startPlasma(QString *failure)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_socket);
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        const QString log = QDir::temp().filePath(
            QStringLiteral("pellavo-display-plasma-%1.log").arg(QCoreApplication::applicationPid()));
        m_activities.setProcessEnvironment(env);
        m_activities.setProcessChannelMode(QProcess::MergedChannels);
        m_activities.setStandardOutputFile(log);
        m_activities.start(QStringLiteral("/usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd"), {});
        const auto held = [](const char *name) {
            return QDBusConnection::sessionBus().interface()->isServiceRegistered(QLatin1String(name)).value();
        };
        if (!waitUntil([&] { return held("org.kde.ActivityManager"); })) {
            *failure = QStringLiteral("kactivitymanagerd took no bus name (its output is in %1)").arg(log);
            return false;
        }
        // The activity manager already has its own copy of env, so this change sends only
        // plasmashell to the compositor.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        m_plasma.setProcessEnvironment(env);
        m_plasma.setProcessChannelMode(QProcess::MergedChannels);
        // Both programs log to one file. Without Append, opening it again would wipe what the
        // activity manager has written.
        m_plasma.setStandardOutputFile(log, QIODevice::Append);
        m_plasma.start(QStringLiteral("plasmashell"), {});
        if (!waitUntil([&] { return held("org.kde.plasmashell"); })) {
            *failure = QStringLiteral("plasmashell took no bus name (its output is in %1)").arg(log);
            return false;
        }
        return true;
    }

    QSize m_logical;
    qreal m_scale;
    std::unique_ptr<QTemporaryDir> m_folder;
    QProcess m_kwin;
    QProcess m_activities;
    QProcess m_plasma;
    QString m_socket;
};

// gnome-shell as a headless Wayland display server with one virtual monitor, set to a scale through
// mutter's display configuration; only the display size the program reads is checked here (its
// screenshots are for GNOME's own programs).
class GnomeSession : public KwinSession {
public:
    // fractional turns on mutter's experimental fractional scaling, which lays the screens out in
    // logical pixels.
    GnomeSession(QSize pixels, qreal scale, bool fractional)
        : KwinSession(pixels, scale)
        , m_pixels(pixels)
        , m_scale(scale)
        , m_fractional(fractional)
    {
    }
    // Runs before the base's destructor, which then finds its own three processes never started.
    // The shell ends ahead of the private bus it talks to.
    ~GnomeSession() override
    {
        for (QProcess *process : {&m_shell, &m_systemBus})
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000))
                    process->kill();
                process->waitForFinished(2000);
            }
        endStrays();
    }
    // Replaces the base's start() rather than extending it. The order matters: the system bus
    // comes first because its address goes into the shell's environment, the scaling feature is
    // set before the shell starts, and the scale can be applied only once mutter answers on the
    // session bus.
    bool start(QString *failure) override
    {
        // gnome-shell asks the system bus for the login manager and the like: a private, empty one
        // answers that nothing is there.
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const QString config = QDir(runtime).filePath(QStringLiteral("system-bus.conf"));
        if (!writeFile(config, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                               "<busconfig><type>system</type><listen>unix:tmpdir="
                                   + QFile::encodeName(runtime)
                                   + "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                     "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                     "<allow own=\"*\"/></policy></busconfig>\n")) {
            *failure = QStringLiteral("no system bus configuration");
            return false;
        }
        // --nofork keeps the daemon as this object's own child, so that the destructor can end it.
        // The configuration names only a folder to listen in, so the address has to be read from
        // what --print-address=1 writes to standard output.
        m_systemBus.start(QStringLiteral("dbus-daemon"),
                          {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                           QStringLiteral("--print-address=1")});
        if (!m_systemBus.waitForReadyRead(WaitLimitMs)) {
            *failure = QStringLiteral("the private system bus did not start");
            return false;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QString::fromUtf8(m_systemBus.readLine().trimmed()));
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        const QStringList features{QStringLiteral("org.gnome.mutter"), QStringLiteral("experimental-features")};
        // The key is written in both cases, because a value from an earlier session could
        // otherwise stay: [] turns off what a fractional session turned on. The result is not
        // looked at here; the key is read back instead.
        toolOutput(QStringLiteral("gsettings"),
                   QStringList{QStringLiteral("set")}
                       << features
                       << (m_fractional ? QStringLiteral("['scale-monitor-framebuffer']") : QStringLiteral("[]")),
                   env);
        const bool fractional =
            toolOutput(QStringLiteral("gsettings"), QStringList{QStringLiteral("get")} << features, env)
                .contains("scale-monitor-framebuffer");
        if (fractional != m_fractional) {
            *failure = QStringLiteral("mutter's experimental features could not be set");
            return false;
        }
        m_display = QStringLiteral("pellavo-gnome-%1").arg(QCoreApplication::applicationPid());
        m_shell.setProcessEnvironment(env);
        m_shell.setProcessChannelMode(QProcess::MergedChannels);
        m_shell.setStandardOutputFile(QDir::temp().filePath(
            QStringLiteral("pellavo-display-gnome-%1.log").arg(QCoreApplication::applicationPid())));
        m_shell.start(QStringLiteral("gnome-shell"),
                      {QStringLiteral("--wayland"), QStringLiteral("--headless"), QStringLiteral("--no-x11"),
                       QStringLiteral("--virtual-monitor"),
                       QStringLiteral("%1x%2").arg(m_pixels.width()).arg(m_pixels.height()),
                       QStringLiteral("--wayland-display"), m_display});
        m_shell.waitForStarted(10000);
        // The configuration's serial, the monitor's connector, its current mode and the scales mutter
        // offers for it, from mutter's own account.
        const QRegularExpression state(
            QStringLiteral(
                "^\\(uint32 (\\d+), \\[\\(\\('([^']+)'.*?\\('([^']+)', %1, %2, [\\d.]+, [\\d.]+, \\[([^\\]]*)\\]")
                .arg(m_pixels.width())
                .arg(m_pixels.height()));
        // Filled anew on every try and read after the wait. The pattern looks for a mode of
        // exactly the virtual monitor's width and height. While mutter is not on the bus yet,
        // gdbus fails, its output is empty and the wait goes on.
        QRegularExpressionMatch found;
        if (!waitUntil([&] {
                found = state.match(QString::fromUtf8(toolOutput(QStringLiteral("gdbus"),
                                                                 displayConfig(QStringLiteral("GetCurrentState")),
                                                                 QProcessEnvironment::systemEnvironment())));
                return m_shell.state() == QProcess::Running && found.hasMatch();
            })) {
            *failure =
                QStringLiteral("mutter gave no display configuration (its output is in %1)").arg(QDir::tempPath());
            return false;
        }
        // Mutter takes only the scales it offers: the nearest to the one wanted (1.5023 for 1.5).
        QString scale = QStringLiteral("1.0");
        // Starts from 1.0 and changes only for a strictly nearer value. With 1.0, 1.25, 1.5023 and
        // 2.0 on offer and 1.5 wanted, the distances are 0.5, 0.25, 0.0023 and 0.5, so 1.5023 is
        // taken. It stays the text mutter wrote, so no digits are lost in a conversion.
        for (const QString &offered : found.captured(4).split(QStringLiteral(", ")))
            if (qAbs(offered.toDouble() - m_scale) < qAbs(scale.toDouble() - m_scale))
                scale = offered;
        // Sends back the serial that GetCurrentState gave, by which mutter recognises a request
        // based on an outdated state. The one monitor is placed at the origin as the primary,
        // under the connector and mode just read.
        const QStringList apply = displayConfig(QStringLiteral("ApplyMonitorsConfig"))
                                  << found.captured(1) << QStringLiteral("1")
                                  << QStringLiteral("[(0, 0, %1, 0, true, [('%2', '%3', @a{sv} {})])]")
                                         .arg(scale, found.captured(2), found.captured(3))
                                  << QStringLiteral("@a{sv} {}");
        if (toolOutput(QStringLiteral("gdbus"), apply, QProcessEnvironment::systemEnvironment()).isNull()) {
            *failure = QStringLiteral("mutter did not take the scale %1").arg(m_scale);
            return false;
        }
        return true;
    }
    // These are real pixels whatever the scale, unlike the base's logical size: 2560 x 1600 at
    // scale 2 stays 2560 x 1600.
    QList<SessionMonitor> monitors() const override { return {{QStringLiteral("Meta-0"), m_pixels, false}}; }
    std::unique_ptr<DesktopWallpaper> wallpaper() const override
    {
        return makeDesktopWallpaper(DesktopKind::Gnome, DesktopEnvironment());
    }
    QStringList wallpaperSettings() const override
    {
        QStringList settings;
        // gsettings prints a text value with its quotes, so a line reads like
        // picture-options='zoom'. When the tool fails, nothing follows the equals sign.
        for (const char *key : {"picture-uri", "picture-options", "primary-color", "color-shading-type"})
            settings << QLatin1String(key) + u'='
                            + QString::fromUtf8(
                                toolOutput(QStringLiteral("gsettings"),
                                           {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.background"),
                                            QLatin1String(key)},
                                           QProcessEnvironment::systemEnvironment())
                                    .trimmed());
        return settings;
    }
    QProcessEnvironment environment(const QString &home) const override
    {
        QProcessEnvironment env = KwinSession::environment(home);
        // The base has put its m_socket here, which is empty in this class. The full path is
        // needed because the base also moved the program's runtime folder.
        env.insert(QStringLiteral("WAYLAND_DISPLAY"),
                   QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(m_display));
        return env;
    }

private:
    static QStringList displayConfig(const QString &method)
    {
        return {QStringLiteral("call"),          QStringLiteral("--session"),
                QStringLiteral("--dest"),        QStringLiteral("org.gnome.Mutter.DisplayConfig"),
                QStringLiteral("--object-path"), QStringLiteral("/org/gnome/Mutter/DisplayConfig"),
                QStringLiteral("--method"),      QStringLiteral("org.gnome.Mutter.DisplayConfig.") + method};
    }

    QSize m_pixels;
    qreal m_scale;
    bool m_fractional;
    QProcess m_systemBus;
    QProcess m_shell;
    QString m_display;
};

} // namespace

std::unique_ptr<Session> makeKwinSession(QSize logical, qreal scale)
{
    return std::make_unique<KwinSession>(logical, scale);
}

std::unique_ptr<Session> makeGnomeSession(QSize pixels, qreal scale, bool fractional)
{
    return std::make_unique<GnomeSession>(pixels, scale, fractional);
}
