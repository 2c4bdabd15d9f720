/*
 * Runs a virtual X server for desktop tests, lays simulated monitors over its one screen, and lets
 * a test look at and drive the program there. start() has to succeed first, since it creates the
 * display that the window queries, key presses and screenshots go through. Windows are found by
 * title with xdotool, and their positions are converted from whole-screen to monitor coordinates.
 * Pictures of a monitor are cut from one briefly cached screenshot, which a key press expires.
 */
#include "display_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include "xvfb_display.h"

#include <QDeadlineTimer>
#include <QMap>
#include <QRegularExpression>

namespace {

// Xvfb with RandR monitors, Pellavo on Qt's X11 platform drawing on the root window.
class X11Session : public Session {
public:
    // Places are matched to monitors by index, so both lists need the same length and order.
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
        // A single monitor needs no xrandr call: the whole Xvfb screen serves as it.
        if (m_monitors.size() < 2)
            return true;
        // The first monitor, the primary, takes over Xvfb's one output; the others stand alone.
        for (qsizetype i = 0; i < m_monitors.size(); ++i) {
            const QRect &place = m_places.at(i);
            // xrandr wants width/mm x height/mm + x + y. Dividing by 4 claims four pixels per
            // millimetre, about 100 dpi: 1920 by 1080 at the origin becomes 1920/480x1080/270+0+0.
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
            // False also when xrandr is missing or hangs; the message then may end without any
            // error text.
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
        // A monitor of unknown name has a null place, and QImage::copy() then returns the whole
        // screen.
        return m_whole.copy(placeOf(monitor));
    }
    // The result is relative to the monitor's corner and may reach outside it. A 400 by 300 window
    // at (1300, 100), on a monitor placed at (1280, 0), gives 480 by 400 at (-20, 40). It is null
    // when no visible window has the title.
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
        // Splitting empty output still yields one empty piece, which must not be looked up as a
        // window.
        for (const QByteArray &id : out.trimmed().split('\n'))
            if (!id.isEmpty())
                names << m_display->windowTitle(QString::fromLatin1(id));
        return names;
    }
    QString titleFor(const QString &picture) const override
    {
        // The title continues with the picture's size, as in "a.png(640x480)", so only its start
        // is matched. The bracket keeps a longer file name with the same beginning from matching.
        const QString id = window(picture + QStringLiteral("("), false);
        return id.isEmpty() ? QString() : m_display->windowTitle(id);
    }
    void press(const QString &title, const QStringList &keys) const override
    {
        // Without a window manager the keys go where the pointer is, unless the window is given the focus.
        m_display->run(QStringLiteral("xdotool"),
                       {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window(title)});
        m_display->run(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys);
        // Already expired, so the next shot() captures the screen after the keys instead of
        // reusing the cached image.
        m_fresh = QDeadlineTimer(0);
    }
    QProcessEnvironment environment(const QString &home) const override
    {
        QProcessEnvironment env = m_display->environment();
        env.insert(QStringLiteral("PELLAVO_DESKTOP"), QStringLiteral("x11"));
        // An inherited value could lead the program to a Wayland compositor instead of this X
        // display.
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (m_scale != 1)
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(m_scale));
        env.insert(QStringLiteral("HOME"), home);
        // Keeps settings and runtime files under the test's home. The folders are only named here,
        // not created.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        return env;
    }
    // A bitmap too large in either direction is shrunk in proportion, and a smaller one keeps its
    // size: 1000 by 500 on an 800 by 600 monitor becomes 800 by 400.
    QImage expected(const QImage &bitmap, QSize monitor) const override
    {
        if (bitmap.width() > monitor.width() || bitmap.height() > monitor.height())
            return onFill(bitmap.scaled(monitor, Qt::KeepAspectRatio, Qt::SmoothTransformation), monitor);
        return onFill(bitmap, monitor);
    }

private:
    // Returns the id of the first visible match, or an empty text when there is none. The title is
    // escaped because xdotool reads it as a pattern, and titles hold dots and brackets.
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
        // Shots of several monitors taken within 200 ms share one capture.
        m_fresh = QDeadlineTimer(200);
    }

    QSize m_screen;
    QList<SessionMonitor> m_monitors;
    QList<QRect> m_places;
    qreal m_scale;
    std::unique_ptr<XvfbDisplay> m_display;
    mutable QImage m_whole;
    // Starts expired, so the first shot() captures. Mutable, like the image, because const methods
    // renew or expire it.
    mutable QDeadlineTimer m_fresh{0};
};

} // namespace

std::unique_ptr<Session> makeX11Session(QSize screen, QList<SessionMonitor> monitors, QList<QRect> places, qreal scale)
{
    return std::make_unique<X11Session>(screen, std::move(monitors), std::move(places), scale);
}
