/*
 * Runs a real desktop, drawn on Xvfb or, for sway, on a headless output, and says what a
 * screenshot of it ought to show. make() picks the class by name; start() prepares settings where
 * the desktop needs them, launches the components through launch() and waits until they are ready.
 * After that a test can put up a picture through wallpaper(), compare screenshot() with
 * expectedScreen() inside wallpaperArea(), and look for removedColour() once it is taken off. The
 * list of launched processes ties this together: stillRunning() goes through it and the destructor
 * ends it in reverse order.
 */
#include "real_desktop.h"

#include "desktop_test_util.h"
#include "strays.h"
#include "wait_limit.h"
#include "xvfb_display.h"

#include "platform/desktop/desktop_chooser.h"
#include "platform/desktop/lxqt_wallpaper.h"
#include "platform/desktop/x11_wallpaper.h"
#include "platform/desktop/xfce_wallpaper.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <utility>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Asks ready() before it looks at the clock, so the condition is tested at least once and a
// success on the last try still counts. Between tries it sleeps a tenth of a second without
// running an event loop.
bool waitUntil(const std::function<bool()> &ready, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    return true;
}

QImage onFill(const QImage &shown, const QColor &fill, QSize screen)
{
    QImage image(screen, QImage::Format_RGB32);
    image.fill(fill);
    QPainter painter(&image);
    // Centred by halving what is left over: 1000 x 600 on 1280 x 1024 lands at 140, 212. A picture
    // larger than the screen gets a negative offset and loses the same amount on both sides.
    painter.drawImage((screen.width() - shown.width()) / 2, (screen.height() - shown.height()) / 2, shown);
    return image;
}

bool busNameHeld(const QString &name)
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value();
}

// The test has to set XDG_CONFIG_HOME: the paths below are made by appending to it, and the
// desktop must read the same folder.
QString configHome() { return qEnvironmentVariable("XDG_CONFIG_HOME"); }

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The desktops drawn on an X server: Xvfb, and what runs on it.
class XDesktop : public RealDesktop {
public:
    QImage screenshot() const override { return m_display ? m_display->screenshot() : QImage(); }

protected:
    explicit XDesktop(QSize size = {1280, 1024})
        : m_size(size)
    {
    }
    QSize screenSize() const override { return m_size; }
    // Has to come before environment() and withSystemBus(), which read the display that is made
    // here.
    bool startDisplay(QString *failure)
    {
        m_display = std::make_unique<XvfbDisplay>(m_size.width(), m_size.height());
        if (!m_display->isRunning()) {
            *failure = QStringLiteral("Xvfb did not start");
            return false;
        }
        return true;
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = m_display->environment();
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        return environment;
    }
    // gnome-shell and cinnamon ask the system bus for accounts, power and the like: a private, empty
    // one answers that nothing is there.
    bool startSystemBus(QString *failure)
    {
        const QString config =
            QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(QStringLiteral("system-bus.conf"));
        const QByteArray text = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                "<busconfig><type>system</type><listen>unix:tmpdir="
                                + QFile::encodeName(qEnvironmentVariable("XDG_RUNTIME_DIR"))
                                + "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                  "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                  "<allow own=\"*\"/></policy></busconfig>\n";
        if (!writeFile(config, text)) {
            *failure = QStringLiteral("no system bus configuration");
            return false;
        }
        m_systemBus.start(QStringLiteral("dbus-daemon"),
                          {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                           QStringLiteral("--print-address=1")});
        if (!m_systemBus.waitForReadyRead(WaitLimitMs)) {
            *failure = QStringLiteral("the private system bus did not start");
            return false;
        }
        // The configuration names only a folder to listen in and the bus chooses its own socket
        // there, so the address is learned from this printed line. trimmed() takes off the
        // newline, which would spoil the variable.
        m_systemAddress = QString::fromUtf8(m_systemBus.readLine().trimmed());
        return true;
    }
    // Runs before the base's destructor: the system bus and then, with the members, Xvfb are gone
    // by the time the launched programs are ended.
    ~XDesktop() override
    {
        if (m_systemBus.state() != QProcess::NotRunning) {
            m_systemBus.terminate();
            m_systemBus.waitForFinished(5000);
        }
    }
    // For use after startSystemBus(); until then the address is empty. MATE, Plasma, Xfce and LXQt
    // do without it and take environment().
    QProcessEnvironment withSystemBus() const
    {
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_systemAddress);
        return env;
    }
    // Gives the components a moment; a desktop that ends at once has failed.
    bool settle(QString *failure, int ms = 2000)
    {
        QThread::msleep(ms);
        return stillRunning(failure);
    }

    QSize m_size;
    std::unique_ptr<XvfbDisplay> m_display;
    QProcess m_systemBus;
    QString m_systemAddress;
};

// The background a user had before Pellavo: a colour of their own, which a removal must give back.
const QColor ownColour(0x5a, 0x3c, 0x1e);

// Gives a GSettings desktop the user's own plain background before it starts.
bool setOwnBackground(const QString &schema, QString *failure)
{
    // GNOME, Cinnamon and MATE use the same two key names, so only the schema differs. The colour
    // goes in as the text #5a3c1e. The picture keys are left as they are.
    for (const auto &[key, value] :
         {std::pair{"primary-color", ownColour.name()}, std::pair{"color-shading-type", QStringLiteral("solid")}})
        if (!runTool(QStringLiteral("gsettings"), {QStringLiteral("set"), schema, QString::fromLatin1(key), value})) {
            *failure = QStringLiteral("gsettings could not set ") + QString::fromLatin1(key);
            return false;
        }
    return true;
}

// Mutter drawing in software here leaves the strips beside a scaled picture black rather than in
// primary-color, which it does show once the picture is off; the key itself is checked in the
// settings tests. A cropped or stretched picture still shows in the strips.
class Gnome : public XDesktop {
public:
    QImage expectedScreen(const QImage &bitmap, const QColor &, QSize screen) const override
    {
        return RealDesktop::expectedScreen(bitmap, Qt::black, screen);
    }
    bool start(QString *failure) override
    {
        // The settings are written first, so that the shell already finds them when it starts. The
        // || chain stops at the first step that fails, and that step has filled in the reason.
        if (!setOwnBackground(QStringLiteral("org.gnome.desktop.background"), failure) || !startDisplay(failure)
            || !startSystemBus(failure))
            return false;
        launch(QStringLiteral("gnome-shell"),
               {QStringLiteral("--x11"), QStringLiteral("--replace"), QStringLiteral("--sm-disable")}, withSystemBus());
        if (!waitUntil([] { return busNameHeld(QStringLiteral("org.gnome.Shell")); }, WaitLimitMs)) {
            *failure = QStringLiteral("gnome-shell took no bus name");
            // This is false either way. stillRunning() is called for what it adds to the message:
            // the name and status of a component that has ended. Other desktops below do the same.
            return stillRunning(failure) && false;
        }
        return settle(failure, 3000);
    }
    std::unique_ptr<DesktopWallpaper> wallpaper() const override
    {
        return makeDesktopWallpaper(DesktopKind::Gnome, DesktopEnvironment());
    }
    // The shell starts in the overview, which shows the wallpaper shrunk; Escape leaves it.
    void nudge() override
    {
        m_display->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    }
    // The top bar, and the notices that drop from it (a shell without its services has some to say).
    QRect wallpaperArea(QSize screen) const override { return QRect(0, 140, screen.width(), screen.height() - 140); }
    std::optional<QColor> removedColour() const override { return ownColour; }
};

// Runs only the component that draws Cinnamon's background, beside the session manager it waits
// for. No panel covers the picture, so this class gives no wallpaperArea() of its own.
class Cinnamon : public XDesktop {
public:
    bool start(QString *failure) override
    {
        if (!setOwnBackground(QStringLiteral("org.cinnamon.desktop.background"), failure) || !startDisplay(failure)
            || !startSystemBus(failure))
            return false;
        // csd-background draws only once a session manager says the session runs; nemo-desktop alone
        // draws no background.
        launch(QStringLiteral(FAKE_SESSION_MANAGER), {}, withSystemBus());
        // launch() returns when the program has started, which may be before it has taken its
        // name; csd-background must not be launched in that gap.
        if (!waitUntil([] { return busNameHeld(QStringLiteral("org.gnome.SessionManager")); }, WaitLimitMs)) {
            *failure = QStringLiteral("no session manager");
            return false;
        }
        launch(QStringLiteral("/usr/lib/x86_64-linux-gnu/cinnamon-settings-daemon/csd-background"), {},
               withSystemBus());
        return settle(failure);
    }
    std::unique_ptr<DesktopWallpaper> wallpaper() const override
    {
        return makeDesktopWallpaper(DesktopKind::Cinnamon, DesktopEnvironment());
    }
    std::optional<QColor> removedColour() const override { return ownColour; }
};

class Mate : public XDesktop {
public:
    bool start(QString *failure) override
    {
        if (!setOwnBackground(QStringLiteral("org.mate.background"), failure) || !startDisplay(failure))
            return false;
        // -n opens no folder window, which would cover the wallpaper; --force-desktop makes caja
        // take on the desktop outside a MATE session.
        launch(QStringLiteral("caja"), {QStringLiteral("-n"), QStringLiteral("--force-desktop")}, environment());
        return settle(failure, 3000);
    }
    std::unique_ptr<DesktopWallpaper> wallpaper() const override
    {
        return makeDesktopWallpaper(DesktopKind::Mate, DesktopEnvironment());
    }
    // The desktop's icons down the left side.
    QRect wallpaperArea(QSize screen) const override { return QRect(160, 0, screen.width() - 160, screen.height()); }
    std::optional<QColor> removedColour() const override { return ownColour; }
};

class Kde : public XDesktop {
public:
    bool start(QString *failure) override
    {
        if (!startDisplay(failure))
            return false;
        // plasmashell aborts unless the activity manager runs; it draws in software here.
        QProcessEnvironment env = environment();
        // Named outright, so that a platform set for the test itself, such as offscreen, is not
        // passed on and the shell draws on Xvfb.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        launch(QStringLiteral("/usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd"), {}, env);
        if (!waitUntil([] { return busNameHeld(QStringLiteral("org.kde.ActivityManager")); }, WaitLimitMs)) {
            *failure = QStringLiteral("kactivitymanagerd took no bus name");
            return stillRunning(failure) && false;
        }
        // Launched second, and so ended first by the base's destructor: the activity manager has
        // to be there for as long as plasmashell runs.
        launch(QStringLiteral("plasmashell"), {}, env);
        if (!waitUntil([] { return busNameHeld(QStringLiteral("org.kde.plasmashell")); }, WaitLimitMs)) {
            *failure = QStringLiteral("plasmashell took no bus name");
            return stillRunning(failure) && false;
        }
        return settle(failure, 5000);
    }
    std::unique_ptr<DesktopWallpaper> wallpaper() const override
    {
        return makeDesktopWallpaper(DesktopKind::Kde, DesktopEnvironment());
    }
    // The panel along the bottom.
    QRect wallpaperArea(QSize screen) const override { return QRect(0, 0, screen.width(), screen.height() - 60); }
    // The plain colour wallpaper's own colour, which nothing here changes.
    std::optional<QColor> removedColour() const override { return QColor(0x1d, 0x99, 0xf3); }
};

// An X server with no desktop on it: the wallpaper goes straight onto the root window. No process
// is launched, so the base's list stays empty.
class PlainX11 : public XDesktop {
public:
    bool start(QString *failure) override { return startDisplay(failure); }
    std::unique_ptr<DesktopWallpaper> wallpaper() const override
    {
        return std::make_unique<X11Wallpaper>(m_display->name(), QStringLiteral(PELLAVO_EXECUTABLE),
                                              configHome() + QStringLiteral("/autostart"));
    }
    // As the preview: real size, centred on the fill colour.
    QImage expectedScreen(const QImage &bitmap, const QColor &fill, QSize screen) const override
    {
        return onFill(bitmap, fill, screen);
    }
    std::optional<QColor> removedColour() const override { return QColor(Qt::black); }
};

class Xfce : public XDesktop {
public:
    bool start(QString *failure) override
    {
        if (!startDisplay(failure))
            return false;
        // The user's own colour; xfdesktop writes its default picture and style itself.
        const QString backdrop = QStringLiteral("/backdrop/screen0/monitorscreen/workspace0/");
        // xfconf-query makes an array of the repeated type and value pairs, and -n creates the
        // property where it does not exist. The components run from 0 to 1: ownColour's red, 0x5a
        // or 90, becomes 90 / 255 = 0.352941, and the last one, full opacity, 1.000000.
        QStringList colour{QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-p"),
                           backdrop + QStringLiteral("rgba1"), QStringLiteral("-n")};
        for (const int component : {ownColour.red(), ownColour.green(), ownColour.blue(), 255})
            colour << QStringLiteral("-t") << QStringLiteral("double") << QStringLiteral("-s")
                   << QString::number(component / 255.0, 'f', 6);
        if (!runTool(QStringLiteral("xfconf-query"), colour)
            || !runTool(QStringLiteral("xfconf-query"),
                        {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-p"),
                         backdrop + QStringLiteral("color-style"), QStringLiteral("-n"), QStringLiteral("-t"),
                         QStringLiteral("int"), QStringLiteral("-s"), QStringLiteral("0")})) {
            *failure = QStringLiteral("xfconf-query could not give the desktop its colour");
            return false;
        }
        // Without a window manager xfdesktop never gives its desktop window the screen's size.
        launch(QStringLiteral("xfwm4"), {QStringLiteral("--compositor=off"), QStringLiteral("--sm-client-disable")},
               environment());
        launch(QStringLiteral("xfdesktop"), {QStringLiteral("--sm-client-disable")}, environment());
        // The desktop window is the sign of readiness here, not a bus name. The pattern is
        // anchored so that only the exact title Desktop matches.
        if (m_display->waitForWindow(QStringLiteral("^Desktop$"), WaitLimitMs).isEmpty()) {
            *failure = QStringLiteral("no desktop window");
            return stillRunning(failure) && false;
        }
        return stillRunning(failure);
    }
    std::unique_ptr<DesktopWallpaper> wallpaper() const override
    {
        // Xvfb's one output is called "screen", as Qt's screen would be.
        return std::make_unique<XfceWallpaper>(QDBusConnection::sessionBus(), QStringLiteral("screen"));
    }
    // The desktop's icons down the left side.
    QRect wallpaperArea(QSize screen) const override { return QRect(160, 0, screen.width() - 160, screen.height()); }
    std::optional<QColor> removedColour() const override { return ownColour; }
};

class Lxqt : public XDesktop {
public:
    bool start(QString *failure) override
    {
        if (!startDisplay(failure))
            return false;
        // The user's own background colour, beside LXQt's picture.
        if (!writeFile(configHome() + QStringLiteral("/pcmanfm-qt/lxqt/settings.conf"),
                       "[Desktop]\nWallpaperMode=stretch\nWallpaper=/usr/share/lxqt/wallpapers/waves-logo.png\n"
                       "BgColor="
                           + ownColour.name().toLatin1() + "\n")) {
            *failure = QStringLiteral("no settings for pcmanfm-qt");
            return false;
        }
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The profile name picks the settings folder, so it has to match the lxqt in the path
        // written above.
        launch(QStringLiteral("pcmanfm-qt"), {QStringLiteral("--desktop"), QStringLiteral("--profile=lxqt")}, env);
        if (!waitUntil([] { return busNameHeld(LxqtWallpaper::serviceName()); }, WaitLimitMs)) {
            *failure = QStringLiteral("pcmanfm-qt took no bus name");
            return stillRunning(failure) && false;
        }
        return stillRunning(failure);
    }
    std::unique_ptr<DesktopWallpaper> wallpaper() const override
    {
        // The test's own screen is Qt's offscreen one: the desktop's is given.
        return std::make_unique<LxqtWallpaper>(QDBusConnection::sessionBus(), configHome(),
                                               qEnvironmentVariable("XDG_CACHE_HOME"), screenSize());
    }
    std::optional<QColor> removedColour() const override { return ownColour; }
};

// Sway refuses to run as root: it runs as nobody, in folders of its own; Pellavo and grim, as root,
// reach its sockets.
class Sway : public RealDesktop {
public:
    // Prepares folders and a configuration, hands them to nobody, starts sway, then waits for its
    // sockets and its first picture. The files have to exist before the change of owner, and sway
    // must not start before it, or it could neither read its configuration nor create its sockets.
    bool start(QString *failure) override
    {
        m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/pellavo-sway-XXXXXX"));
        const QString runtime = m_folder->filePath(QStringLiteral("runtime"));
        const QString home = m_folder->filePath(QStringLiteral("home"));
        QDir().mkpath(runtime);
        QDir().mkpath(home);
        // The configuration sway is started with, whose background the removal puts back; the user has
        // none in the usual place, so a plain start would run the system's.
        const QByteArray config = "output HEADLESS-1 mode --custom 1280x1024\noutput * bg "
                                  + ownBackground.name().toLatin1() + " solid_color\n";
        if (!writeFile(m_folder->filePath(QStringLiteral("config")), config)) {
            *failure = QStringLiteral("no configuration");
            return false;
        }
        // The outer folder is on the list too: QTemporaryDir opens it to its owner alone, so
        // sway's user could not reach what lies inside. Giving files away takes root, so under
        // another user start() ends here with a message.
        for (const QString &path : {m_folder->path(), runtime, home, m_folder->filePath(QStringLiteral("config"))})
            if (::chown(QFile::encodeName(path).constData(), 65534, 65534) != 0) {
                *failure = path + QStringLiteral(": cannot be given to nobody");
                return false;
            }
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Starts empty, unlike the other environments here, so sway gets just these variables and
        // no display or bus address from the test.
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // The headless backend names its first output HEADLESS-1, which is the name the
        // configuration uses; pixman draws without a GPU.
        env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        // setpriv turns into sway by exec, so the process in the list is sway itself and
        // terminate() reaches it. Messages and the log file still carry the name setpriv.
        launch(QStringLiteral("setpriv"),
               {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                QStringLiteral("sway"), QStringLiteral("-c"), m_folder->filePath(QStringLiteral("config"))},
               env);
        const QDir folder(runtime);
        if (!waitUntil(
                [&] {
                    // QDir::System is needed because QDir counts sockets as system files, not
                    // plain ones. The single ? takes wayland-1 but not wayland-1.lock. Both
                    // sockets are used below, so both have to be there.
                    return !folder.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System).isEmpty()
                           && !folder.entryList({QStringLiteral("wayland-?")}, QDir::System).isEmpty();
                },
                WaitLimitMs)) {
            *failure = QStringLiteral("sway made no sockets");
            return stillRunning(failure) && false;
        }
        // Set in the test's own process, not for sway: this is where a wallpaper backend made
        // later runs. The variable stays set after this object is gone.
        qputenv("SWAYSOCK", QFile::encodeName(folder.filePath(
                                folder.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System).constFirst())));
        // grim gets the test's environment with two changes. WAYLAND_DISPLAY is a bare name here,
        // so XDG_RUNTIME_DIR has to point at the folder that holds the socket.
        m_screenshotEnvironment = QProcessEnvironment::systemEnvironment();
        m_screenshotEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_screenshotEnvironment.insert(QStringLiteral("WAYLAND_DISPLAY"),
                                       folder.entryList({QStringLiteral("wayland-?")}, QDir::System).constFirst());
        // The output is ready when it shows the configured background.
        if (!waitUntil([&] { return screenshot().pixelColor(10, 10) == ownBackground; }, WaitLimitMs)) {
            *failure = QStringLiteral("the configured background never showed");
            return stillRunning(failure) && false;
        }
        m_size = screenshot().size();
        return stillRunning(failure);
    }
    // A failure gives a null image. The wait in start() relies on that: such an image has no pixel
    // of the configured colour, so the next try follows.
    QImage screenshot() const override
    {
        QProcess grim;
        grim.setProcessEnvironment(m_screenshotEnvironment);
        grim.start(QStringLiteral("grim"), {QStringLiteral("-")});
        if (!grim.waitForFinished(WaitLimitMs) || grim.exitCode() != 0)
            return {};
        return QImage::fromData(grim.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
    }
    QSize screenSize() const override { return m_size; }
    std::unique_ptr<DesktopWallpaper> wallpaper() const override
    {
        DesktopEnvironment environment;
        return makeDesktopWallpaper(DesktopKind::Sway, environment);
    }
    // Fitted, enlarged as well, on the fill colour given as sway's fallback colour.
    QImage expectedScreen(const QImage &bitmap, const QColor &fill, QSize screen) const override
    {
        return onFill(bitmap.scaled(screen, Qt::KeepAspectRatio, Qt::SmoothTransformation), fill, screen);
    }
    std::optional<QColor> removedColour() const override { return ownBackground; }

private:
    // One value for three uses: written to the configuration, waited for in start() and expected
    // back after a removal.
    const QColor ownBackground{0x20, 0x40, 0x60};
    std::unique_ptr<QTemporaryDir> m_folder;
    QProcessEnvironment m_screenshotEnvironment;
    QSize m_size;
};

} // namespace

std::unique_ptr<RealDesktop> RealDesktop::make(const QString &name)
{
    if (name == u"x11")
        return std::make_unique<PlainX11>();
    if (name == u"xfce")
        return std::make_unique<Xfce>();
    if (name == u"lxqt")
        return std::make_unique<Lxqt>();
    if (name == u"sway")
        return std::make_unique<Sway>();
    if (name == u"gnome")
        return std::make_unique<Gnome>();
    if (name == u"cinnamon")
        return std::make_unique<Cinnamon>();
    if (name == u"mate")
        return std::make_unique<Mate>();
    if (name == u"kde")
        return std::make_unique<Kde>();
    return nullptr;
}

// Ends the programs in the reverse order of launch, so plasmashell goes before the activity
// manager and xfdesktop before its window manager. The derived class's members are gone by now,
// the X display among them, so some programs may already have ended by themselves.
RealDesktop::~RealDesktop()
{
    for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it) {
        QProcess *process = *it;
        process->terminate();
        if (!process->waitForFinished(5000))
            process->kill();
        process->waitForFinished(2000);
        // launch() gave the process no parent, so the list owns it. By now it has had five seconds
        // to end by itself and, if killed, two more to be collected.
        delete process;
    }
    endStrays();
}

QImage RealDesktop::expectedScreen(const QImage &bitmap, const QColor &fill, QSize screen) const
{
    // Fitted into the screen with its proportions kept: 1920 x 1080 on 1280 x 1024 becomes 1280 x
    // 720, with 152 rows of the fill above and below.
    return onFill(bitmap.scaled(screen, Qt::KeepAspectRatio, Qt::SmoothTransformation), fill, screen);
}

// The returned process belongs to the list and must not be deleted by the caller. It is listed
// even when it did not start, so that stillRunning() reports it.
QProcess *RealDesktop::launch(const QString &program, const QStringList &arguments,
                              const QProcessEnvironment &environment)
{
    auto *process = new QProcess;
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::MergedChannels);
    // Named after the program's file name without its folder, plus the test's process ID. A second
    // launch of the same program in one test run writes over the first log.
    process->setStandardOutputFile(QDir::temp().filePath(QStringLiteral("pellavo-desktop-%1-%2.log")
                                                             .arg(QFileInfo(program).fileName())
                                                             .arg(QCoreApplication::applicationPid())));
    process->start(program, arguments);
    process->waitForStarted(10000);
    m_processes << process;
    return process;
}

// Stops at the first process that is not running. The text is appended, so a reason the caller has
// already set stays in front: "plasmashell took no bus name (plasmashell ended with status 1;
// ...)".
bool RealDesktop::stillRunning(QString *failure) const
{
    for (const QProcess *process : m_processes)
        if (process->state() != QProcess::Running) {
            *failure += QStringLiteral(" (%1 ended with status %2; its output is in %3)")
                            .arg(process->program())
                            .arg(process->exitCode())
                            .arg(QDir::tempPath());
            return false;
        }
    return true;
}
