#include "display_session.h"

#include "platform/desktop/desktop_wallpaper.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QThread>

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

QByteArray toolOutput(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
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

QImage onFill(const QImage &shown, QSize screen)
{
    QImage image(screen, QImage::Format_RGB32);
    image.fill(sessionFill);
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

std::unique_ptr<DesktopWallpaper> Session::wallpaper() const { return nullptr; }

std::unique_ptr<Session> makeSession(const QString &name)
{
    // Mutter's default layout at scale 2: Qt 6.4 takes a 2560 x 1600 monitor for 5120 x 3200.
    if (name == u"gnome-scale2")
        return makeGnomeSession(QSize(2560, 1600), 2.0, false);
    // Mutter's experimental fractional scaling at 1.5: Qt 6.4 takes the monitor for 3408 x 2130.
    if (name == u"gnome-fractional")
        return makeGnomeSession(QSize(2560, 1600), 1.5, true);
    // Plasma's compositor at 1.5: 3840 x 2400 pixels, which Qt 6.4 takes for 5120 x 3200.
    if (name == u"kwin-scale")
        return makeKwinSession(QSize(2560, 1600), 1.5);
    // Qt's scale 1.5 on X11, where Qt rounds 2560 / 1.5 to 1707 logical pixels.
    if (name == u"x11-scale")
        return makeX11Session(QSize(2560, 1440), QList<SessionMonitor>{{QStringLiteral("screen"), {2560, 1440}}},
                              QList<QRect>{{0, 0, 2560, 1440}}, 1.5);
    // The primary on the right of a smaller monitor, so that a bitmap centred on the whole X screen
    // would reach the other; that one of other proportions, where the primary's bitmap fitted would
    // show the picture smaller than its own bitmap does.
    if (name == u"x11-monitors")
        return makeX11Session(
            QSize(3840, 1440),
            QList<SessionMonitor>{{QStringLiteral("RIGHT"), {2560, 1440}}, {QStringLiteral("LEFT"), {1280, 1024}}},
            QList<QRect>{{1280, 0, 2560, 1440}, {0, 0, 1280, 1024}}, 1.0);
    // XWayland at scale 2 sees a 1280 x 800 screen; the compositor behind it knows the pixels.
    if (name == u"sway-xwayland")
        return makeSwaySession(QList<SwayOutput>{{{QStringLiteral("HEADLESS-1"), {2560, 1600}, true}, 2.0, {0, 0}}},
                               true);
    // Native Wayland at an integer scale, where sway shows a bitmap of the output's size exactly.
    if (name == u"sway-scale2")
        return makeSwaySession(QList<SwayOutput>{{{QStringLiteral("HEADLESS-1"), {2560, 1600}, true}, 2.0, {0, 0}}},
                               false);
    // Native Wayland: the primary (the first output) at a fractional scale, which sway cannot show
    // exactly, beside one of other proportions at scale 2.
    if (name == u"sway-outputs")
        return makeSwaySession(QList<SwayOutput>{{{QStringLiteral("HEADLESS-1"), {2560, 1600}, false}, 1.5, {0, 0}},
                                                 {{QStringLiteral("HEADLESS-2"), {1600, 1200}, true}, 2.0, {1706, 0}}},
                               false);
    return nullptr;
}
