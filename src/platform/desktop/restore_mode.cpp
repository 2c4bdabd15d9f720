#include "platform/desktop/restore_mode.h"

#include "platform/desktop/desktop_chooser.h"
#include "platform/desktop/desktop_log.h"
#include "platform/desktop/root_pixmap.h"
#include "platform/desktop/x11_wallpaper.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>

namespace RestoreMode {

QString variable() { return QStringLiteral("PELLAVO_RESTORE_WALLPAPER"); }

QString value() { return QStringLiteral("1"); }

QStringList arguments(const QString &bitmap, const QColor &fill) { return {bitmap, fill.name(QColor::HexRgb)}; }

std::optional<int> runIfRequested(int argc, char *argv[])
{
    if (qEnvironmentVariable(variable().toLatin1().constData()).isEmpty())
        return std::nullopt;
    // The login entry runs in every session the user logs into later: on any other desktop than the
    // plain X11 one, the root pixmap would cover that desktop's own background.
    if (chooseDesktop(currentDesktopEnvironment()) != DesktopKind::X11)
        return 0;
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words << QFile::decodeName(argv[i]);
    int appArgc = 1;
    QCoreApplication app(appArgc, argv);
    const QString step = QStringLiteral("putting the wallpaper back at login");
    const QColor fill = words.size() == 2 ? QColor::fromString(words.at(1)) : QColor();
    if (!fill.isValid()) {
        desktopFailure(QStringLiteral("X11 root window"), step,
                       QStringLiteral("expected a bitmap and a fill colour (#rrggbb) after the program's name"));
        return 2;
    }
    QImageReader reader(words.at(0));
    const QImage picture = reader.read();
    if (picture.isNull()) {
        desktopFailure(QStringLiteral("X11 root window"), step,
                       words.at(0) + QStringLiteral(": ") + reader.errorString());
        return 1;
    }
    // Each monitor of another size than the bitmap's shows its own, written beside it at the last set.
    const QString display = qEnvironmentVariable("DISPLAY");
    return RootPixmap::show(display, picture, fill, X11Wallpaper::bitmapsBeside(display, words.at(0))) ? 0 : 1;
}

} // namespace RestoreMode
