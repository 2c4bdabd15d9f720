/*
 * Runs a headless sway for the display tests and answers their questions about it through
 * command-line tools. start() writes the configuration, launches sway as another user and records
 * the socket paths in m_tools, the environment that grim, wtype and swaymsg are then run with, so
 * the queries mean something only after start() has returned true. Pictures come from grim, while
 * window titles and places are searched out of the JSON tree that swaymsg prints. environment()
 * gives the tested program the same sockets but a home and runtime folder of its own.
 */
#include "display_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include "private_session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

namespace {

// Sway refuses to run as root: it runs as nobody, in folders of its own; Pellavo, grim and wtype, as
// root, reach its sockets.
class SwaySession : public Session {
public:
    // With xwayland, the program runs on Qt's X11 platform under XWayland, which sees logical sizes only.
    explicit SwaySession(QList<SwayOutput> outputs, bool xwayland = false)
        : m_outputs(std::move(outputs))
        , m_xwayland(xwayland)
    {
    }
    // Ends sway before the members go, while its folder still exists. A sway that ignores the
    // polite request for 5 seconds is killed; the last wait lets the process be reaped. This also
    // cleans up after a start() that failed halfway.
    ~SwaySession() override
    {
        if (m_sway.state() != QProcess::NotRunning) {
            m_sway.terminate();
            if (!m_sway.waitForFinished(5000))
                m_sway.kill();
            m_sway.waitForFinished(2000);
        }
    }
    bool start(QString *failure) override
    {
        m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/pellavo-sway-XXXXXX"));
        const QString runtime = m_folder->filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QDir().mkpath(m_folder->filePath(QStringLiteral("home")));
        // The colour is written as #333333 and is the same one the wait at the end of start()
        // looks for, so both must come from ownBackground. Windows of Wayland programs are matched
        // by app_id, those under XWayland by class, hence two rules.
        QByteArray config = "output * bg " + ownBackground.name().toLatin1()
                            + " solid_color\n"
                              // The program's window floats in the top left corner, where it hides the least.
                              "for_window [app_id=\"org.pellavo.Pellavo\"] floating enable, move position 0 0\n"
                              "for_window [class=\".*\"] floating enable, move position 0 0\n"
                              "default_floating_border none\nfocus_follows_mouse no\n"
                            + QByteArray(m_xwayland ? "xwayland enable\n" : "xwayland disable\n");
        // A monitor HEADLESS-1 of 1920x1080 pixels at scale 1.5 placed at 0,0 gives "output
        // HEADLESS-1 mode --custom 1920x1080 scale 1.5 position 0 0". The mode counts pixels, the
        // position logical units.
        for (const SwayOutput &output : std::as_const(m_outputs))
            config += QStringLiteral("output %1 mode --custom %2x%3 scale %4 position %5 %6\n")
                          .arg(output.monitor.name)
                          .arg(output.monitor.pixels.width())
                          .arg(output.monitor.pixels.height())
                          .arg(output.scale)
                          .arg(output.place.x())
                          .arg(output.place.y())
                          .toLatin1();
        // The same text stands as the user's own configuration, which Pellavo's file is included from.
        if (!writeFile(m_folder->filePath(QStringLiteral("config")), config)
            || !writeFile(privateConfigHome() + QStringLiteral("/sway/config"), config)) {
            *failure = QStringLiteral("no configuration");
            return false;
        }
        // chown does not descend into folders, so each path sway needs is named, and this must
        // follow the writing of the configuration. The ids match those given to setpriv below.
        for (const QString &path : {m_folder->path(), runtime, m_folder->filePath(QStringLiteral("home")),
                                    m_folder->filePath(QStringLiteral("config"))})
            if (::chown(QFile::encodeName(path).constData(), 65534, 65534) != 0) {
                *failure = path + QStringLiteral(": cannot be given to nobody");
                return false;
            }
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Built from nothing rather than from the test's environment, so that no display or
        // session variable of the test reaches sway.
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        env.insert(QStringLiteral("HOME"), m_folder->filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        // One headless output for each configured monitor; with fewer, an "output" line would name
        // a monitor that does not exist.
        env.insert(QStringLiteral("WLR_HEADLESS_OUTPUTS"), QString::number(m_outputs.size()));
        env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        m_sway.setProcessEnvironment(env);
        m_sway.setProcessChannelMode(QProcess::MergedChannels);
        m_sway.setStandardOutputFile(QDir::temp().filePath(
            QStringLiteral("pellavo-display-sway-%1.log").arg(QCoreApplication::applicationPid())));
        // setpriv replaces itself with sway, so m_sway is sway's own process and the destructor's
        // signals reach it directly.
        m_sway.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                 QStringLiteral("--clear-groups"), QStringLiteral("sway"),
                                                 QStringLiteral("-c"), m_folder->filePath(QStringLiteral("config"))});
        m_sway.waitForStarted(10000);
        const QDir folder(runtime);
        // A failed launch also ends here, since the state is then never Running. QDir::System
        // lists sockets and leaves out plain files, and the single "?" keeps out longer names such
        // as wayland-1.lock.
        if (!waitUntil([&] {
                return m_sway.state() == QProcess::Running
                       && !folder.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System).isEmpty()
                       && !folder.entryList({QStringLiteral("wayland-?")}, QDir::System).isEmpty();
            })) {
            *failure = QStringLiteral("sway made no sockets (its output is in %1)").arg(QDir::tempPath());
            return false;
        }
        // Full paths, not bare names: environment() points XDG_RUNTIME_DIR elsewhere, and a bare
        // socket name would be looked up there.
        m_swaysock = folder.filePath(folder.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System).constFirst());
        m_wayland = folder.filePath(folder.entryList({QStringLiteral("wayland-?")}, QDir::System).constFirst());
        m_tools = QProcessEnvironment::systemEnvironment();
        m_tools.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_tools.insert(QStringLiteral("WAYLAND_DISPLAY"), m_wayland);
        m_tools.insert(QStringLiteral("SWAYSOCK"), m_swaysock);
        // Needs m_tools complete, because it talks to sway through swaymsg.
        if (m_xwayland && !startXwayland(failure))
            return false;
        // Ready when every output shows the configured background at its own pixels.
        if (!waitUntil([&] {
                for (const SwayOutput &output : std::as_const(m_outputs)) {
                    const QImage image = shot(output.monitor);
                    // At a fractional scale sway's logical size is rounded down, and so the shot.
                    if ((output.monitor.exact && image.size() != output.monitor.pixels) || image.isNull()
                        || image.pixelColor(10, 10) != ownBackground)
                        return false;
                }
                return true;
            })) {
            *failure = QStringLiteral("the outputs never showed the configured background at their sizes");
            return false;
        }
        return true;
    }
    QList<SessionMonitor> monitors() const override
    {
        QList<SessionMonitor> list;
        for (const SwayOutput &output : m_outputs)
            list << output.monitor;
        return list;
    }
    bool windowsExact() const override { return !m_xwayland; }
    // Output that is no PNG gives a null image, which start() takes as not ready yet. The fixed
    // format drops alpha, so that colours compare by their RGB values.
    QImage shot(const SessionMonitor &monitor) const override
    {
        const QByteArray png =
            toolOutput(QStringLiteral("grim"), {QStringLiteral("-o"), monitor.name, QStringLiteral("-")}, m_tools);
        return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
    }
    // Turns sway's layout coordinates into pixels of the monitor's shot, with 4 pixels to spare on
    // each side. On an output placed at 1280,0 with scale 1.5, a window at 1290,20 of 300x200 is
    // at 15,30 of 450x300 in pixels, and 11,26 of 458x308 is returned. The result is not clipped
    // to the monitor; an unknown title or monitor gives an empty rectangle.
    QRect windowOn(const QString &title, const SessionMonitor &monitor) const override
    {
        const QJsonObject node = find(tree(), title);
        if (node.isEmpty())
            return {};
        const QJsonObject r = node.value(QStringLiteral("rect")).toObject();
        for (const SwayOutput &output : m_outputs)
            if (output.monitor.name == monitor.name) {
                const QRectF logical(r.value(QStringLiteral("x")).toDouble() - output.place.x(),
                                     r.value(QStringLiteral("y")).toDouble() - output.place.y(),
                                     r.value(QStringLiteral("width")).toDouble(),
                                     r.value(QStringLiteral("height")).toDouble());
                const QRectF pixels(logical.topLeft() * output.scale, logical.size() * output.scale);
                return pixels.toAlignedRect().adjusted(-4, -4, 4, 4);
            }
        return {};
    }
    QStringList titles() const override
    {
        QStringList names;
        // Outputs, workspaces and plain containers carry neither key, so they add no name but are
        // still searched for windows. A std::function, because the lambda calls itself.
        const std::function<void(const QJsonObject &)> walk = [&](const QJsonObject &node) {
            if (node.contains(QStringLiteral("app_id")) || node.contains(QStringLiteral("window_properties")))
                names << node.value(QStringLiteral("name")).toString();
            for (const char *key : {"nodes", "floating_nodes"})
                for (const QJsonValue &child : node.value(QLatin1String(key)).toArray())
                    walk(child.toObject());
        };
        walk(tree());
        return names;
    }
    // The bracket ends the picture's name: "sea" does not find a window whose title starts with
    // "seaside(". Empty when no title fits.
    QString titleFor(const QString &picture) const override
    {
        return find(tree(), picture + QStringLiteral("("), false).value(QStringLiteral("name")).toString();
    }
    // The title is unused: wtype types into whichever window has the focus. All keys go in one
    // run, so the pause is spent once; Tab and Return become "-s 300 -k Tab -k Return".
    void press(const QString &, const QStringList &keys) const override
    {
        // A key sent at once after wtype's keyboard appears is lost while the keymap reaches the
        // program; a pause first keeps it.
        QStringList arguments{QStringLiteral("-s"), QStringLiteral("300")};
        for (const QString &key : keys)
            arguments << QStringLiteral("-k") << key;
        toolOutput(QStringLiteral("wtype"), arguments, m_tools);
    }
    QProcessEnvironment environment(const QString &home) const override
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The test's own X display must not leak in; only the XWayland case sets one again, and
        // replaces the platform with it.
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        if (m_xwayland) {
            env.insert(QStringLiteral("DISPLAY"), m_x11Display);
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        }
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_wayland);
        env.insert(QStringLiteral("SWAYSOCK"), m_swaysock);
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("sway"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        return env;
    }
    // Small bitmaps are enlarged too: 400x300 on a 1920x1080 monitor becomes 1440x1080, leaving
    // 480 columns for the fill.
    QImage expected(const QImage &bitmap, QSize monitor) const override
    {
        return onFill(bitmap.scaled(monitor, Qt::KeepAspectRatio, Qt::SmoothTransformation), monitor);
    }

private:
    // Sway starts XWayland for its own user: the display's name comes from a program sway starts, which
    // also lets root in.
    bool startXwayland(QString *failure)
    {
        // Placed in the home folder given to nobody, since the shell that sway starts must be able
        // to write it.
        const QString file = m_folder->filePath(QStringLiteral("home/display"));
        toolOutput(QStringLiteral("swaymsg"),
                   {QStringLiteral("exec"), QStringLiteral("xhost +si:localuser:root && printenv DISPLAY > ") + file},
                   m_tools);
        // swaymsg does not wait for the command. The shell creates the file before printenv writes
        // to it, so its size is tested and not its existence.
        if (!waitUntil([&] { return QFileInfo(file).size() > 0; })) {
            *failure = QStringLiteral("XWayland gave no display");
            return false;
        }
        QFile text(file);
        text.open(QIODevice::ReadOnly);
        m_x11Display = QString::fromLatin1(text.readAll().trimmed());
        return true;
    }
    // Asked anew on each call, as windows come and move; a reply that is not JSON gives an empty
    // object, in which nothing is found.
    QJsonObject tree() const
    {
        return QJsonDocument::fromJson(
                   toolOutput(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")}, m_tools))
            .object();
    }
    // Depth first, the node itself before its children, tiled before floating; the first match
    // wins and an empty object means none. With whole false, the title need only begin the name.
    static QJsonObject find(const QJsonObject &node, const QString &title, bool whole = true)
    {
        const QString name = node.value(QStringLiteral("name")).toString();
        if (whole ? name == title : name.startsWith(title))
            return node;
        for (const char *key : {"nodes", "floating_nodes"})
            for (const QJsonValue &child : node.value(QLatin1String(key)).toArray())
                if (const QJsonObject found = find(child.toObject(), title, whole); !found.isEmpty())
                    return found;
        return {};
    }

    const QColor ownBackground{0x33, 0x33, 0x33};
    QList<SwayOutput> m_outputs;
    // Declared before m_sway, so it is destroyed, and the folder deleted, after the process
    // object.
    std::unique_ptr<QTemporaryDir> m_folder;
    QProcess m_sway;
    QString m_swaysock;
    QString m_wayland;
    QProcessEnvironment m_tools;
    bool m_xwayland = false;
    QString m_x11Display;
};

} // namespace

// Only builds the session; nothing runs until start() is called.
std::unique_ptr<Session> makeSwaySession(QList<SwayOutput> outputs, bool xwayland)
{
    return std::make_unique<SwaySession>(std::move(outputs), xwayland);
}
