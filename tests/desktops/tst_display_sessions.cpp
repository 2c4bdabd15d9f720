#include "private_session.h"
#include "strays.h"
#include "wait_limit.h"
#include "xvfb_display.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>

#include <unistd.h>

// The real program in a session of today's displays (a scale of 1.5, two monitors, native Wayland with
// fractional and integer scales), started headless (PELLAVO_DISPLAY_SESSION names it): Pellavo is
// started with no settings of its own but a fill colour, given a picture on its command line, and set,
// set again with another picture and removed from the keyboard, as a user would. Each time the bitmap
// it writes must have the primary monitor's own pixels, and each monitor's pixels are read back.
namespace {

const QColor fill(0x20, 0x40, 0x80);

// One monitor of the session, as the test set it up.
struct SessionMonitor {
    QString name;
    QSize pixels;
    // Whether the screen can be compared pixel for pixel with the bitmap fitted to it; not where the
    // compositor resamples at a fractional scale.
    bool exact = true;
};

bool waitUntil(const std::function<bool()> &ready, int timeoutMs = WaitLimitMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    return true;
}

QByteArray runTool(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(WaitLimitMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    return process.readAllStandardOutput();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A picture of two colour blocks, of other proportions than any monitor.
QImage blocks(QSize size, const QColor &first, const QColor &second)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(first);
    QPainter painter(&image);
    if (size.width() > size.height())
        painter.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), second);
    else
        painter.fillRect(0, size.height() / 2, size.width(), size.height() - size.height() / 2, second);
    return image;
}

QImage onFill(const QImage &shown, QSize screen)
{
    QImage image(screen, QImage::Format_RGB32);
    image.fill(fill);
    QPainter painter(&image);
    painter.drawImage((screen.width() - shown.width()) / 2, (screen.height() - shown.height()) / 2, shown);
    return image;
}

bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 && qAbs(a.blue() - b.blue()) <= 8;
}

// What differs between the screen and what it should show, outside the area the program's own window
// hides; empty when nothing does. Pixel for pixel where exact, else at points well inside regions of
// one colour.
QString differences(const QImage &screen, const QImage &wanted, const QRect &hidden, bool exact)
{
    // Where the compositor resamples, its output may be a pixel short of the monitor's size.
    const QImage expected =
        !exact && qAbs(screen.width() - wanted.width()) <= 2 && qAbs(screen.height() - wanted.height()) <= 2
            ? wanted.scaled(screen.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            : wanted;
    if (screen.size() != expected.size())
        return QStringLiteral("a screen of %1 x %2 instead of %3 x %4")
            .arg(screen.width())
            .arg(screen.height())
            .arg(expected.width())
            .arg(expected.height());
    QStringList wrong;
    const auto check = [&](int x, int y, bool strict) {
        if (hidden.contains(x, y) || wrong.size() >= 5)
            return;
        const QColor shown = screen.pixelColor(x, y);
        const QColor wanted = expected.pixelColor(x, y);
        if (strict ? (shown.rgb() & 0xFFFFFF) != (wanted.rgb() & 0xFFFFFF) : !near(shown, wanted))
            wrong << QStringLiteral("(%1,%2) %3 instead of %4").arg(x).arg(y).arg(shown.name(), wanted.name());
    };
    if (exact) {
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                check(x, y, true);
        return wrong.join(QStringLiteral(", "));
    }
    constexpr int margin = 12;
    for (int y = expected.height() / 32; y < expected.height(); y += expected.height() / 16)
        for (int x = expected.width() / 32; x < expected.width(); x += expected.width() / 16) {
            const QColor centre = expected.pixelColor(x, y);
            bool uniform = true;
            for (int dy = -margin; dy <= margin && uniform; dy += 3)
                for (int dx = -margin; dx <= margin && uniform; dx += 3)
                    uniform = expected.pixelColor(qBound(0, x + dx, expected.width() - 1),
                                                  qBound(0, y + dy, expected.height() - 1))
                              == centre;
            if (uniform)
                check(x, y, false);
        }
    return wrong.join(QStringLiteral(", "));
}

class Session {
public:
    virtual ~Session() = default;
    virtual bool start(QString *failure) = 0;
    // The monitors, the primary first.
    virtual QList<SessionMonitor> monitors() const = 0;
    // One monitor's pixels as it shows them now.
    virtual QImage shot(const SessionMonitor &monitor) const = 0;
    // Where the program's window with that title covers the monitor, in its pixels.
    virtual QRect windowOn(const QString &title, const SessionMonitor &monitor) const = 0;
    // The titles of the windows on show.
    virtual QStringList titles() const = 0;
    // The title of the program's window showing that picture, or an empty text while there is none.
    virtual QString titleFor(const QString &picture) const = 0;
    virtual void press(const QString &title, const QStringList &keys) const = 0;
    // The environment the program runs in, with its own home and runtime folder.
    virtual QProcessEnvironment environment(const QString &home) const = 0;
    // Whether the test can read the screen and the windows' titles back; kwin grants its screenshots
    // only to programs it knows.
    virtual bool readsScreen() const { return true; }
    // Whether a window of the program can show its pixels one to one: not on XWayland, whose windows
    // the compositor scales from their logical size.
    virtual bool windowsExact() const { return true; }
    // What the monitor shows for a bitmap: the X11 root shows it as the preview does, sway fits it.
    virtual QImage expected(const QImage &bitmap, QSize monitor) const = 0;
};

// Xvfb with RandR monitors, Pellavo on Qt's X11 platform drawing on the root window.
class X11Session : public Session {
public:
    X11Session(QSize screen, QList<SessionMonitor> monitors, QList<QRect> places, qreal scale)
        : m_screen(screen)
        , m_monitors(std::move(monitors))
        , m_places(std::move(places))
        , m_scale(scale)
    {
    }
    bool start(QString *failure) override
    {
        m_display = std::make_unique<XvfbDisplay>(m_screen.width(), m_screen.height());
        if (!m_display->isRunning()) {
            *failure = QStringLiteral("Xvfb did not start");
            return false;
        }
        if (m_monitors.size() < 2)
            return true;
        // The first monitor, the primary, takes over Xvfb's one output; the others stand alone.
        for (qsizetype i = 0; i < m_monitors.size(); ++i) {
            const QRect &place = m_places.at(i);
            const QString geometry = QStringLiteral("%1/%2x%3/%4+%5+%6")
                                         .arg(place.width())
                                         .arg(place.width() / 4)
                                         .arg(place.height())
                                         .arg(place.height() / 4)
                                         .arg(place.x())
                                         .arg(place.y());
            QProcess xrandr;
            xrandr.setProcessEnvironment(m_display->environment());
            xrandr.start(QStringLiteral("xrandr"),
                         {QStringLiteral("--setmonitor"),
                          (i == 0 ? QStringLiteral("*") : QString()) + m_monitors.at(i).name, geometry,
                          i == 0 ? QStringLiteral("screen") : QStringLiteral("none")});
            if (!xrandr.waitForFinished(WaitLimitMs) || xrandr.exitCode() != 0) {
                *failure =
                    QStringLiteral("xrandr --setmonitor failed: ") + QString::fromUtf8(xrandr.readAllStandardError());
                return false;
            }
        }
        return true;
    }
    QList<SessionMonitor> monitors() const override { return m_monitors; }
    QImage shot(const SessionMonitor &monitor) const override
    {
        if (m_whole.isNull() || m_fresh.hasExpired())
            refresh();
        return m_whole.copy(placeOf(monitor));
    }
    QRect windowOn(const QString &title, const SessionMonitor &monitor) const override
    {
        const QString id = window(title);
        if (id.isEmpty())
            return {};
        QMap<QString, int> values;
        const QByteArray text = m_display->run(QStringLiteral("xdotool"),
                                               {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
        for (const QByteArray &line : text.split('\n'))
            if (const qsizetype equals = line.indexOf('='); equals > 0)
                values.insert(QString::fromLatin1(line.left(equals)), line.mid(equals + 1).toInt());
        // Its frame and shadow, if any, as well.
        const QRect rect = QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                                 values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")))
                               .adjusted(-40, -60, 40, 40);
        return rect.translated(-placeOf(monitor).topLeft());
    }
    QStringList titles() const override
    {
        QStringList names;
        const QByteArray out =
            m_display->run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                       QStringLiteral("--name"), QStringLiteral(".")});
        for (const QByteArray &id : out.trimmed().split('\n'))
            if (!id.isEmpty())
                names << m_display->windowTitle(QString::fromLatin1(id));
        return names;
    }
    QString titleFor(const QString &picture) const override
    {
        const QString id = window(picture + QStringLiteral("("), false);
        return id.isEmpty() ? QString() : m_display->windowTitle(id);
    }
    void press(const QString &title, const QStringList &keys) const override
    {
        // Without a window manager the keys go where the pointer is, unless the window is given the focus.
        m_display->run(QStringLiteral("xdotool"),
                       {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window(title)});
        m_display->run(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys);
        m_fresh = QDeadlineTimer(0);
    }
    QProcessEnvironment environment(const QString &home) const override
    {
        QProcessEnvironment env = m_display->environment();
        env.insert(QStringLiteral("PELLAVO_DESKTOP"), QStringLiteral("x11"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (m_scale != 1)
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(m_scale));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        return env;
    }
    QImage expected(const QImage &bitmap, QSize monitor) const override
    {
        if (bitmap.width() > monitor.width() || bitmap.height() > monitor.height())
            return onFill(bitmap.scaled(monitor, Qt::KeepAspectRatio, Qt::SmoothTransformation), monitor);
        return onFill(bitmap, monitor);
    }

private:
    QString window(const QString &title, bool whole = true) const
    {
        const QString pattern =
            QStringLiteral("^") + QRegularExpression::escape(title) + (whole ? QStringLiteral("$") : QString());
        const QByteArray out =
            m_display->run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                       QStringLiteral("--name"), pattern});
        return QString::fromLatin1(out.trimmed().split('\n').constFirst());
    }
    QRect placeOf(const SessionMonitor &monitor) const
    {
        for (qsizetype i = 0; i < m_monitors.size(); ++i)
            if (m_monitors.at(i).name == monitor.name)
                return m_places.at(i);
        return {};
    }
    void refresh() const
    {
        m_whole = m_display->screenshot().convertToFormat(QImage::Format_RGB32);
        m_fresh = QDeadlineTimer(200);
    }

    QSize m_screen;
    QList<SessionMonitor> m_monitors;
    QList<QRect> m_places;
    qreal m_scale;
    std::unique_ptr<XvfbDisplay> m_display;
    mutable QImage m_whole;
    mutable QDeadlineTimer m_fresh{0};
};

// Sway refuses to run as root: it runs as nobody, in folders of its own; Pellavo, grim and wtype, as
// root, reach its sockets.
class SwaySession : public Session {
public:
    struct Output {
        SessionMonitor monitor;
        qreal scale;
        QPoint place; // in the layout's logical pixels
    };
    // With xwayland, the program runs on Qt's X11 platform under XWayland, which sees logical sizes only.
    explicit SwaySession(QList<Output> outputs, bool xwayland = false)
        : m_outputs(std::move(outputs))
        , m_xwayland(xwayland)
    {
    }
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
        QByteArray config = "output * bg " + ownBackground.name().toLatin1()
                            + " solid_color\n"
                              // The program's window floats in the top left corner, where it hides the least.
                              "for_window [app_id=\"org.pellavo.Pellavo\"] floating enable, move position 0 0\n"
                              "for_window [class=\".*\"] floating enable, move position 0 0\n"
                              "default_floating_border none\nfocus_follows_mouse no\n"
                            + QByteArray(m_xwayland ? "xwayland enable\n" : "xwayland disable\n");
        for (const Output &output : std::as_const(m_outputs))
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
        for (const QString &path : {m_folder->path(), runtime, m_folder->filePath(QStringLiteral("home")),
                                    m_folder->filePath(QStringLiteral("config"))})
            if (::chown(QFile::encodeName(path).constData(), 65534, 65534) != 0) {
                *failure = path + QStringLiteral(": cannot be given to nobody");
                return false;
            }
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        env.insert(QStringLiteral("HOME"), m_folder->filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        env.insert(QStringLiteral("WLR_HEADLESS_OUTPUTS"), QString::number(m_outputs.size()));
        env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        m_sway.setProcessEnvironment(env);
        m_sway.setProcessChannelMode(QProcess::MergedChannels);
        m_sway.setStandardOutputFile(QDir::temp().filePath(
            QStringLiteral("pellavo-display-sway-%1.log").arg(QCoreApplication::applicationPid())));
        m_sway.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                 QStringLiteral("--clear-groups"), QStringLiteral("sway"),
                                                 QStringLiteral("-c"), m_folder->filePath(QStringLiteral("config"))});
        m_sway.waitForStarted(10000);
        const QDir folder(runtime);
        if (!waitUntil([&] {
                return m_sway.state() == QProcess::Running
                       && !folder.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System).isEmpty()
                       && !folder.entryList({QStringLiteral("wayland-?")}, QDir::System).isEmpty();
            })) {
            *failure = QStringLiteral("sway made no sockets (its output is in %1)").arg(QDir::tempPath());
            return false;
        }
        m_swaysock = folder.filePath(folder.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System).constFirst());
        m_wayland = folder.filePath(folder.entryList({QStringLiteral("wayland-?")}, QDir::System).constFirst());
        m_tools = QProcessEnvironment::systemEnvironment();
        m_tools.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_tools.insert(QStringLiteral("WAYLAND_DISPLAY"), m_wayland);
        m_tools.insert(QStringLiteral("SWAYSOCK"), m_swaysock);
        if (m_xwayland && !startXwayland(failure))
            return false;
        // Ready when every output shows the configured background at its own pixels.
        if (!waitUntil([&] {
                for (const Output &output : std::as_const(m_outputs)) {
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
        for (const Output &output : m_outputs)
            list << output.monitor;
        return list;
    }
    bool windowsExact() const override { return !m_xwayland; }
    QImage shot(const SessionMonitor &monitor) const override
    {
        const QByteArray png =
            runTool(QStringLiteral("grim"), {QStringLiteral("-o"), monitor.name, QStringLiteral("-")}, m_tools);
        return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
    }
    QRect windowOn(const QString &title, const SessionMonitor &monitor) const override
    {
        const QJsonObject node = find(tree(), title);
        if (node.isEmpty())
            return {};
        const QJsonObject r = node.value(QStringLiteral("rect")).toObject();
        for (const Output &output : m_outputs)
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
    QString titleFor(const QString &picture) const override
    {
        return find(tree(), picture + QStringLiteral("("), false).value(QStringLiteral("name")).toString();
    }
    void press(const QString &, const QStringList &keys) const override
    {
        // A key sent at once after wtype's keyboard appears is lost while the keymap reaches the
        // program; a pause first keeps it.
        QStringList arguments{QStringLiteral("-s"), QStringLiteral("300")};
        for (const QString &key : keys)
            arguments << QStringLiteral("-k") << key;
        runTool(QStringLiteral("wtype"), arguments, m_tools);
    }
    QProcessEnvironment environment(const QString &home) const override
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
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
    QImage expected(const QImage &bitmap, QSize monitor) const override
    {
        return onFill(bitmap.scaled(monitor, Qt::KeepAspectRatio, Qt::SmoothTransformation), monitor);
    }

private:
    // Sway starts XWayland for its own user: the display's name comes from a program sway starts, which
    // also lets root in.
    bool startXwayland(QString *failure)
    {
        const QString file = m_folder->filePath(QStringLiteral("home/display"));
        runTool(QStringLiteral("swaymsg"),
                {QStringLiteral("exec"), QStringLiteral("xhost +si:localuser:root && printenv DISPLAY > ") + file},
                m_tools);
        if (!waitUntil([&] { return QFileInfo(file).size() > 0; })) {
            *failure = QStringLiteral("XWayland gave no display");
            return false;
        }
        QFile text(file);
        text.open(QIODevice::ReadOnly);
        m_x11Display = QString::fromLatin1(text.readAll().trimmed());
        return true;
    }
    QJsonObject tree() const
    {
        return QJsonDocument::fromJson(
                   runTool(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")}, m_tools))
            .object();
    }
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
    QList<Output> m_outputs;
    std::unique_ptr<QTemporaryDir> m_folder;
    QProcess m_sway;
    QString m_swaysock;
    QString m_wayland;
    QProcessEnvironment m_tools;
    bool m_xwayland = false;
    QString m_x11Display;
};

// kwin_wayland on a virtual output, whose size it takes in logical pixels: only the display size the
// program reads is checked here.
class KwinSession : public Session {
public:
    KwinSession(QSize logical, qreal scale)
        : m_logical(logical)
        , m_scale(scale)
    {
    }
    ~KwinSession() override
    {
        if (m_kwin.state() != QProcess::NotRunning) {
            m_kwin.terminate();
            if (!m_kwin.waitForFinished(5000))
                m_kwin.kill();
            m_kwin.waitForFinished(2000);
        }
    }
    bool start(QString *failure) override
    {
        m_folder = std::make_unique<QTemporaryDir>();
        // The installed binary carries a file capability that root in a container may not take up; a
        // copy of it, under the same name, carries none.
        const QString kwin = m_folder->filePath(QStringLiteral("kwin_wayland"));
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
        m_socket = socket;
        return true;
    }
    QList<SessionMonitor> monitors() const override
    {
        return {{QStringLiteral("Virtual-0"),
                 QSize(qRound(m_logical.width() * m_scale), qRound(m_logical.height() * m_scale)), false}};
    }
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
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        return env;
    }
    QImage expected(const QImage &bitmap, QSize) const override { return bitmap; }

private:
    QSize m_logical;
    qreal m_scale;
    std::unique_ptr<QTemporaryDir> m_folder;
    QProcess m_kwin;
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
        runTool(QStringLiteral("gsettings"),
                QStringList{QStringLiteral("set")}
                    << features
                    << (m_fractional ? QStringLiteral("['scale-monitor-framebuffer']") : QStringLiteral("[]")),
                env);
        const bool fractional =
            runTool(QStringLiteral("gsettings"), QStringList{QStringLiteral("get")} << features, env)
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
        QRegularExpressionMatch found;
        if (!waitUntil([&] {
                found = state.match(
                    QString::fromUtf8(runTool(QStringLiteral("gdbus"), displayConfig(QStringLiteral("GetCurrentState")),
                                              QProcessEnvironment::systemEnvironment())));
                return m_shell.state() == QProcess::Running && found.hasMatch();
            })) {
            *failure =
                QStringLiteral("mutter gave no display configuration (its output is in %1)").arg(QDir::tempPath());
            return false;
        }
        // Mutter takes only the scales it offers: the nearest to the one wanted (1.5023 for 1.5).
        QString scale = QStringLiteral("1.0");
        for (const QString &offered : found.captured(4).split(QStringLiteral(", ")))
            if (qAbs(offered.toDouble() - m_scale) < qAbs(scale.toDouble() - m_scale))
                scale = offered;
        const QStringList apply = displayConfig(QStringLiteral("ApplyMonitorsConfig"))
                                  << found.captured(1) << QStringLiteral("1")
                                  << QStringLiteral("[(0, 0, %1, 0, true, [('%2', '%3', @a{sv} {})])]")
                                         .arg(scale, found.captured(2), found.captured(3))
                                  << QStringLiteral("@a{sv} {}");
        if (runTool(QStringLiteral("gdbus"), apply, QProcessEnvironment::systemEnvironment()).isNull()) {
            *failure = QStringLiteral("mutter did not take the scale %1").arg(m_scale);
            return false;
        }
        return true;
    }
    QList<SessionMonitor> monitors() const override { return {{QStringLiteral("Meta-0"), m_pixels, false}}; }
    QProcessEnvironment environment(const QString &home) const override
    {
        QProcessEnvironment env = KwinSession::environment(home);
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

std::unique_ptr<Session> makeSession(const QString &name)
{
    // Mutter's default layout at scale 2: Qt 6.4 takes a 2560 x 1600 monitor for 5120 x 3200.
    if (name == u"gnome-scale2")
        return std::make_unique<GnomeSession>(QSize(2560, 1600), 2.0, false);
    // Mutter's experimental fractional scaling at 1.5: Qt 6.4 takes the monitor for 3408 x 2130.
    if (name == u"gnome-fractional")
        return std::make_unique<GnomeSession>(QSize(2560, 1600), 1.5, true);
    // Plasma's compositor at 1.5: 3840 x 2400 pixels, which Qt 6.4 takes for 5120 x 3200.
    if (name == u"kwin-scale")
        return std::make_unique<KwinSession>(QSize(2560, 1600), 1.5);
    // Qt's scale 1.5 on X11, where Qt rounds 2560 / 1.5 to 1707 logical pixels.
    if (name == u"x11-scale")
        return std::make_unique<X11Session>(QSize(2560, 1440),
                                            QList<SessionMonitor>{{QStringLiteral("screen"), {2560, 1440}}},
                                            QList<QRect>{{0, 0, 2560, 1440}}, 1.5);
    // The primary on the right of a smaller monitor, so that the X screen's centre lies on neither.
    if (name == u"x11-monitors")
        return std::make_unique<X11Session>(
            QSize(4480, 1440),
            QList<SessionMonitor>{{QStringLiteral("RIGHT"), {2560, 1440}}, {QStringLiteral("LEFT"), {1920, 1080}}},
            QList<QRect>{{1920, 0, 2560, 1440}, {0, 0, 1920, 1080}}, 1.0);
    // XWayland at scale 2 sees a 1280 x 800 screen; the compositor behind it knows the pixels.
    if (name == u"sway-xwayland")
        return std::make_unique<SwaySession>(
            QList<SwaySession::Output>{{{QStringLiteral("HEADLESS-1"), {2560, 1600}, true}, 2.0, {0, 0}}}, true);
    // Native Wayland at an integer scale, where sway shows a bitmap of the output's size exactly.
    if (name == u"sway-scale2")
        return std::make_unique<SwaySession>(
            QList<SwaySession::Output>{{{QStringLiteral("HEADLESS-1"), {2560, 1600}, true}, 2.0, {0, 0}}});
    // Native Wayland: the primary (the first output) at a fractional scale, which sway cannot show
    // exactly, beside one at scale 2.
    if (name == u"sway-outputs")
        return std::make_unique<SwaySession>(
            QList<SwaySession::Output>{{{QStringLiteral("HEADLESS-1"), {2560, 1600}, false}, 1.5, {0, 0}},
                                       {{QStringLiteral("HEADLESS-2"), {1920, 1200}, true}, 2.0, {1706, 0}}});
    return nullptr;
}

} // namespace

class TestDisplaySessions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void displaySizeIsPrimaryPixels();
    void setSecondSetAndRemove();
    void previewShowsBitmapOneToOne();
    void dialogsShow();

private:
    // Starts the program with a picture, or hands the picture to the one running.
    void startProgram(const QString &picture);
    QString waitForTitle(const QString &picture);
    QImage waitForBitmap(qint64 newerThan);
    void checkMonitors(const QImage &bitmap, const QString &title);

    std::unique_ptr<Session> m_session;
    std::unique_ptr<QTemporaryDir> m_folder;
    QList<QProcess *> m_programs;
};

void TestDisplaySessions::initTestCase()
{
    const QString name = qEnvironmentVariable("PELLAVO_DISPLAY_SESSION");
    m_session = makeSession(name);
    QVERIFY2(m_session, qPrintable(QStringLiteral("no such session: ") + name));
    QString failure;
    QVERIFY2(m_session->start(&failure), qPrintable(name + QStringLiteral(" did not start: ") + failure));
    m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/pellavo-session-XXXXXX"));
    QVERIFY(m_folder->isValid());
    // Readable by a desktop that runs as another user.
    QFile::setPermissions(m_folder->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                | QFileDevice::ReadOther | QFileDevice::ExeOther);
    QVERIFY(QDir().mkpath(m_folder->filePath(QStringLiteral("home/runtime"))));
    QFile::setPermissions(m_folder->filePath(QStringLiteral("home/runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(QDir().mkpath(m_folder->filePath(QStringLiteral("program"))));
    QVERIFY(QFile::copy(QStringLiteral(PELLAVO_EXECUTABLE), m_folder->filePath(QStringLiteral("program/pellavo"))));
    // No history and no size of its own, only the fill colour: the target size is the display's.
    QVERIFY(writeFile(
        m_folder->filePath(QStringLiteral("program/Pellavo.ini")),
        QStringLiteral(" 0  0  %1  %2  %3  1  1 \r\n").arg(fill.red()).arg(fill.green()).arg(fill.blue()).toLatin1()));
    QVERIFY(blocks({1200, 300}, QColor(220, 40, 40), QColor(240, 200, 30))
                .save(m_folder->filePath(QStringLiteral("wide.png"))));
    QVERIFY(blocks({300, 900}, QColor(250, 250, 250), QColor(90, 30, 150))
                .save(m_folder->filePath(QStringLiteral("tall.png"))));
}

void TestDisplaySessions::cleanupTestCase()
{
    for (QProcess *program : std::as_const(m_programs)) {
        program->terminate();
        if (!program->waitForFinished(5000))
            program->kill();
        program->waitForFinished(2000);
        delete program;
    }
    m_session.reset();
}

void TestDisplaySessions::startProgram(const QString &picture)
{
    auto *program = new QProcess;
    m_programs << program;
    program->setProcessEnvironment(m_session->environment(m_folder->filePath(QStringLiteral("home"))));
    program->setProcessChannelMode(QProcess::ForwardedChannels);
    program->start(m_folder->filePath(QStringLiteral("program/pellavo")), {picture});
    QVERIFY(program->waitForStarted());
}

QString TestDisplaySessions::waitForTitle(const QString &picture)
{
    QString title;
    waitUntil([&] { return !(title = m_session->titleFor(picture)).isEmpty(); });
    return title;
}

QImage TestDisplaySessions::waitForBitmap(qint64 newerThan)
{
    const QString path = m_folder->filePath(QStringLiteral("program/PV_saved.bmp"));
    QImage bitmap;
    waitUntil([&] {
        const QFileInfo info(path);
        if (!info.exists() || info.lastModified().toMSecsSinceEpoch() <= newerThan)
            return false;
        bitmap = QImage(path).convertToFormat(QImage::Format_RGB32);
        return !bitmap.isNull();
    });
    return bitmap;
}

void TestDisplaySessions::checkMonitors(const QImage &bitmap, const QString &title)
{
    const QList<SessionMonitor> monitors = m_session->monitors();
    const SessionMonitor &primary = monitors.constFirst();
    qInfo("%s: the primary monitor has %d x %d pixels; the bitmap has %d x %d", qPrintable(primary.name),
          primary.pixels.width(), primary.pixels.height(), bitmap.width(), bitmap.height());
    QCOMPARE(bitmap.size(), primary.pixels);
    for (const SessionMonitor &monitor : monitors) {
        const QImage expected = m_session->expected(bitmap, monitor.pixels);
        // Pixel for pixel where the bitmap lands unscaled; a desktop's own scaler may round otherwise.
        const bool exact = monitor.exact && bitmap.size() == monitor.pixels;
        QString wrong;
        waitUntil([&] {
            wrong = differences(m_session->shot(monitor), expected, m_session->windowOn(title, monitor), exact);
            return wrong.isEmpty();
        });
        QVERIFY2(wrong.isEmpty(), qPrintable(monitor.name + QStringLiteral(" does not show the bitmap: ") + wrong));
    }
}

void TestDisplaySessions::displaySizeIsPrimaryPixels()
{
    // What the program takes for the display size, asked as it asks it.
    QProcess program;
    program.setProcessEnvironment(m_session->environment(m_folder->filePath(QStringLiteral("home"))));
    program.start(QStringLiteral(SHOW_WINDOWS), {QStringLiteral("display-size")});
    QVERIFY(program.waitForFinished(WaitLimitMs));
    const QString answer = QString::fromLatin1(program.readAllStandardOutput().trimmed());
    const QSize primary = m_session->monitors().constFirst().pixels;
    qInfo("the primary monitor has %d x %d pixels; the display size and the screen's pixel ratio are %s",
          primary.width(), primary.height(), qPrintable(answer));
    QCOMPARE(answer.section(u' ', 0, 0), QStringLiteral("%1x%2").arg(primary.width()).arg(primary.height()));
}

void TestDisplaySessions::setSecondSetAndRemove()
{
    if (!m_session->readsScreen())
        QSKIP("this session's screen cannot be read back");
    const QString wide = m_folder->filePath(QStringLiteral("wide.png"));
    const QString tall = m_folder->filePath(QStringLiteral("tall.png"));
    startProgram(wide);
    QString title = waitForTitle(wide);
    QVERIFY2(!title.isEmpty(), "no main window with the picture");
    // The title names the picture and the target size, the primary monitor's pixels.
    const QSize primary = m_session->monitors().constFirst().pixels;
    QCOMPARE(title, QStringLiteral("%1(%2x%3)").arg(wide).arg(primary.width()).arg(primary.height()));
    // The first button has the focus; the set button is next.
    m_session->press(title, {QStringLiteral("Tab"), QStringLiteral("space")});
    QImage bitmap = waitForBitmap(0);
    QVERIFY2(!bitmap.isNull(), "no wallpaper bitmap was written");
    checkMonitors(bitmap, title);
    if (QTest::currentTestFailed())
        return;

    // A second start hands its picture to the window open; the set button keeps the focus.
    const qint64 firstWritten =
        QFileInfo(m_folder->filePath(QStringLiteral("program/PV_saved.bmp"))).lastModified().toMSecsSinceEpoch();
    QThread::msleep(20);
    startProgram(tall);
    title = waitForTitle(tall);
    QVERIFY2(!title.isEmpty(), "the second picture did not reach the window");
    QCOMPARE(title, QStringLiteral("%1(%2x%3)").arg(tall).arg(primary.width()).arg(primary.height()));
    m_session->press(title, {QStringLiteral("space")});
    bitmap = waitForBitmap(firstWritten);
    QVERIFY2(!bitmap.isNull(), "the second set wrote no bitmap");
    checkMonitors(bitmap, title);
    if (QTest::currentTestFailed())
        return;

    // The removal leaves every monitor one plain colour, none of the pictures'.
    m_session->press(title, {QStringLiteral("Tab"), QStringLiteral("space")});
    for (const SessionMonitor &monitor : m_session->monitors()) {
        QString wrong;
        waitUntil([&] {
            const QImage shot = m_session->shot(monitor);
            if (shot.isNull()) {
                wrong = QStringLiteral("no screen");
                return false;
            }
            const QRect hidden = m_session->windowOn(title, monitor);
            const QColor plain = shot.pixelColor(shot.width() - 20, shot.height() - 20);
            QImage expected(shot.size(), QImage::Format_RGB32);
            expected.fill(plain);
            wrong = differences(shot, expected, hidden, false);
            for (const QColor &picture : {QColor(250, 250, 250), QColor(90, 30, 150)})
                if (near(plain, picture))
                    wrong += QStringLiteral(" the picture's colour ") + plain.name();
            return wrong.isEmpty();
        });
        QVERIFY2(wrong.isEmpty(), qPrintable(monitor.name + QStringLiteral(" after the removal: ") + wrong));
    }
}

void TestDisplaySessions::previewShowsBitmapOneToOne()
{
    if (!m_session->readsScreen())
        QSKIP("this session's screen cannot be read back");
    // The program's windows go first, so that nothing else is on the screen.
    for (QProcess *program : std::as_const(m_programs)) {
        program->terminate();
        program->waitForFinished(5000);
    }
    const QString path = m_folder->filePath(QStringLiteral("program/PV_saved.bmp"));
    const QImage bitmap = QImage(path).convertToFormat(QImage::Format_RGB32);
    QVERIFY2(!bitmap.isNull(), "no wallpaper bitmap to preview");
    QProcess preview;
    preview.setProcessEnvironment(m_session->environment(m_folder->filePath(QStringLiteral("home"))));
    preview.setProcessChannelMode(QProcess::ForwardedChannels);
    preview.start(QStringLiteral(SHOW_WINDOWS), {QStringLiteral("preview"), path});
    QVERIFY(preview.waitForStarted());
    auto stop = qScopeGuard([&] {
        preview.terminate();
        if (!preview.waitForFinished(5000))
            preview.kill();
        preview.waitForFinished(2000);
    });
    // The preview covers the primary monitor with the bitmap of its own size.
    const SessionMonitor primary = m_session->monitors().constFirst();
    QString wrong;
    waitUntil([&] {
        wrong = differences(m_session->shot(primary), bitmap, QRect(), primary.exact && m_session->windowsExact());
        return wrong.isEmpty();
    });
    QVERIFY2(wrong.isEmpty(), qPrintable(primary.name + QStringLiteral(" does not show the preview: ") + wrong));
}

void TestDisplaySessions::dialogsShow()
{
    if (!m_session->readsScreen())
        QSKIP("this session's windows cannot be listed");
    // The main window with the settings dialog and the About box, each a window the session shows.
    QProcess windows;
    QProcessEnvironment environment = m_session->environment(m_folder->filePath(QStringLiteral("home")));
    windows.setProcessEnvironment(environment);
    windows.setProcessChannelMode(QProcess::ForwardedChannels);
    windows.start(QStringLiteral(SHOW_WINDOWS), {QStringLiteral("dialogs")});
    QVERIFY(windows.waitForStarted());
    auto stop = qScopeGuard([&] {
        windows.terminate();
        if (!windows.waitForFinished(5000))
            windows.kill();
        windows.waitForFinished(2000);
    });
    const QStringList wanted{QStringLiteral("Pellavo"), QStringLiteral("設定"), QStringLiteral("Pellavoのﾊﾞｰｼﾞｮﾝ情報")};
    QStringList shown;
    waitUntil([&] {
        shown = m_session->titles();
        return std::all_of(wanted.cbegin(), wanted.cend(), [&](const QString &title) { return shown.contains(title); });
    });
    for (const QString &title : wanted)
        QVERIFY2(shown.contains(title), qPrintable(title + QStringLiteral(" is not on show; the windows are: ")
                                                   + shown.join(QStringLiteral(", "))));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (const auto code = rerunInPrivateHome(true))
        return *code;
    TestDisplaySessions test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_display_sessions.moc"
