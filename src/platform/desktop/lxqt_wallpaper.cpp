#include "platform/desktop/lxqt_wallpaper.h"

#include "platform/desktop/desktop_log.h"
#include "platform/desktop/fresh_name.h"
#include "platform/desktop/run_program.h"
#include "platform/monitors.h"
#include "platform/replacing_file.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSettings>
#include <QStandardPaths>

#include <utility>

namespace {

const QString desktopName = QStringLiteral("LXQt (pcmanfm-qt)");

// The name handed to pcmanfm-qt last time is a link to the file written here: a new file renamed
// into place leaves the picture it shows untouched, and whole when the write fails.
bool saveReplacing(const QImage &image, const QString &path, const char *format)
{
    ReplacingFile file(path);
    return file.open() && image.save(&file, format) && file.commit();
}

// The command line of the process holding the name, from /proc; empty when it cannot be read.
QStringList ownerCommandLine(const QDBusConnection &bus, const QString &name)
{
    const QDBusReply<uint> pid = bus.interface()->servicePid(name);
    if (!pid.isValid())
        return {};
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid.value()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList words;
    const QList<QByteArray> parts = file.readAll().split('\0');
    for (const QByteArray &part : parts)
        words << QFile::decodeName(part);
    // Each argument in the file ends with a NUL, so splitting leaves one empty word at the end.
    // Only that one goes: empty arguments in between must stay, or an option would be paired with
    // the wrong value.
    if (!words.isEmpty() && words.constLast().isEmpty())
        words.removeLast();
    return words;
}

} // namespace

QString pcmanfmProfile(const QStringList &commandLine)
{
    // Word 0 is the program itself. The first profile option wins: "pcmanfm-qt --desktop
    // --profile=lxqt" gives "lxqt".
    for (qsizetype i = 1; i < commandLine.size(); ++i) {
        const QString &word = commandLine.at(i);
        if (word.startsWith(QLatin1String("--profile=")))
            return word.mid(10);
        // An option standing last has no value to take, so the search falls through to the
        // default.
        if ((word == u"--profile" || word == u"-p") && i + 1 < commandLine.size())
            return commandLine.at(i + 1);
        // What follows this mark is file names, even if it looks like an option.
        if (word == u"--")
            break;
    }
    return QStringLiteral("default");
}

QColor pcmanfmBackground(const QStringList &settingsFiles)
{
    // The files are in order of precedence. One that exists but holds no valid colour does not end
    // the search.
    for (const QString &path : settingsFiles) {
        if (!QFile::exists(path))
            continue;
        const QSettings settings(path, QSettings::IniFormat);
        const QColor colour = QColor::fromString(settings.value(QStringLiteral("Desktop/BgColor")).toString());
        if (colour.isValid())
            return colour;
    }
    return Qt::black;
}

QImage onScreenProportions(const QImage &bitmap, const QColor &fill, QSize screen)
{
    if (bitmap.isNull() || screen.isEmpty())
        return bitmap;
    // The smallest size of the screen's proportions that holds the bitmap at its own scale.
    const qint64 across = qint64(bitmap.width()) * screen.height();
    const qint64 down = qint64(bitmap.height()) * screen.width();
    QSize size = bitmap.size();
    if (across > down)
        size.setHeight(int((across + screen.width() / 2) / screen.width()));
    else if (down > across)
        size.setWidth(int((down + screen.height() / 2) / screen.height()));
    if (size == bitmap.size())
        return bitmap;
    QImage shaped(size, QImage::Format_RGB32);
    shaped.fill(fill);
    QPainter painter(&shaped);
    painter.drawImage((size.width() - bitmap.width()) / 2, (size.height() - bitmap.height()) / 2, bitmap);
    return shaped;
}

LxqtWallpaper::LxqtWallpaper(QDBusConnection bus, QString configHome, QString plainFolder, QSize screen,
                             QString program)
    : m_bus(std::move(bus))
    , m_configHome(std::move(configHome))
    , m_plainFolder(std::move(plainFolder))
    , m_screen(screen)
    , m_program(std::move(program))
{
}

QString LxqtWallpaper::serviceName() { return QStringLiteral("org.pcmanfm.PCManFM"); }

bool LxqtWallpaper::run(const QString &step, const QStringList &arguments) const
{
    const ProgramRun result = runProgram(m_program, arguments);
    // The right side runs only on failure, where it logs the reason and gives false.
    return result.ok || desktopFailure(desktopName, step, result.failure);
}

bool LxqtWallpaper::set(const QString &path, const QColor &fill) { return setPerMonitor(path, fill, {}); }

bool LxqtWallpaper::setPerMonitor(const QString &path, const QColor &fill, const QList<MonitorBitmap> &monitors)
{
    QSize screen = m_screen;
    if (screen.isEmpty())
        screen = monitors.isEmpty() ? primaryMonitor().pixels.size() : monitors.constFirst().monitor.pixels.size();
    return show(path, fill, screen);
}

bool LxqtWallpaper::show(const QString &path, const QColor &fill, QSize screen) const
{
    // Alone, pcmanfm-qt takes the request, exits with 0 and neither shows nor keeps anything.
    if (!m_bus.isConnected() || !m_bus.interface()->isServiceRegistered(serviceName()).value())
        return desktopFailure(desktopName, QStringLiteral("finding the desktop"),
                              QStringLiteral("no pcmanfm-qt desktop is running (nothing holds %1 on the session bus)")
                                  .arg(serviceName()));
    if (path.isEmpty())
        return remove();
    // pcmanfm-qt paints the strips beside a fitted picture in its own background colour, which no
    // command changes: a bitmap of other proportions than the screen's goes with the strips drawn.
    QString picture = path;
    QImageReader reader(path);
    const QImage bitmap = reader.read();
    if (bitmap.isNull())
        return desktopFailure(desktopName, QStringLiteral("reading the bitmap"),
                              path + QStringLiteral(": ") + reader.errorString());
    const QImage shaped = onScreenProportions(bitmap, fill, screen);
    if (shaped.size() != bitmap.size()) {
        picture = QDir(m_plainFolder).filePath(QStringLiteral("screen-wallpaper.bmp"));
        if (!QDir().mkpath(m_plainFolder) || !saveReplacing(shaped, picture, "BMP"))
            return desktopFailure(desktopName, QStringLiteral("drawing the strips"),
                                  picture + QStringLiteral(": cannot be written"));
    }
    // pcmanfm-qt keeps a picture it has loaded under its file name, so each set names a new file.
    FreshName shown(picture);
    if (!run(QStringLiteral("setting the wallpaper"),
             {QStringLiteral("--set-wallpaper=") + shown.path(), QStringLiteral("--wallpaper-mode=fit")}))
        return false;
    shown.keep();
    // The names the other way of handing the bitmap over left are no longer shown.
    removeFreshNames(picture == path ? QDir(m_plainFolder).filePath(QStringLiteral("screen-wallpaper.bmp")) : path);
    return true;
}

QColor LxqtWallpaper::backgroundColour() const
{
    // An unreadable command line gives an empty list, for which the profile is "default".
    const QString profile = pcmanfmProfile(ownerCommandLine(m_bus, serviceName()));
    const QString relative = QStringLiteral("pcmanfm-qt/") + profile + QStringLiteral("/settings.conf");
    // The user's file must stay first, or a system default would hide the colour the user chose.
    QStringList files{QDir(m_configHome).filePath(relative)};
    // Without settings of the user's own, pcmanfm-qt starts from the system's.
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation).mid(1))
        files << QDir(folder).filePath(relative);
    // The data folders come last, as a fallback for defaults installed there.
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        files << QDir(folder).filePath(relative);
    return pcmanfmBackground(files);
}

bool LxqtWallpaper::remove() const
{
    // Switched to the colour mode alone, pcmanfm-qt keeps drawing the picture it has: a picture of
    // the background colour, stretched over the screen, takes its place first.
    const QString step = QStringLiteral("showing the plain background");
    QImage plain(1, 1, QImage::Format_RGB32);
    plain.fill(backgroundColour());
    const QString path = QDir(m_plainFolder).filePath(QStringLiteral("plain-desktop.png"));
    if (!QDir().mkpath(m_plainFolder) || !saveReplacing(plain, path, "PNG"))
        return desktopFailure(desktopName, step, path + QStringLiteral(": cannot be written"));
    FreshName shown(path);
    if (!run(step, {QStringLiteral("--set-wallpaper=") + shown.path(), QStringLiteral("--wallpaper-mode=stretch")})
        || !run(QStringLiteral("switching to the colour mode"), {QStringLiteral("--wallpaper-mode=color")}))
        return false;
    shown.keep();
    return true;
}
