/*
 * Changes the wallpaper by sending JavaScript to plasmashell over the session bus. A set sends two
 * scripts, plasmaPluginScript() to switch the desktops to the picture plugin and then
 * plasmaScript() to write the picture and colour; a removal sends only the latter. setPerMonitor()
 * holds the new file names across both calls and makes them permanent only once the second has
 * been answered.
 */
#include "platform/desktop/kde_wallpaper.h"

#include "platform/desktop/desktop_log.h"
#include "platform/desktop/fresh_name.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QFile>

#include <map>
#include <memory>
#include <utility>

KdeWallpaper::KdeWallpaper(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

QString scriptStringLiteral(const QString &text)
{
    // Builds a quoted JavaScript literal, escaping whatever could end it early, so a file name
    // containing a quote stays data within the script.
    QString literal = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            literal += QStringLiteral("\\\"");
            break;
        case u'\\':
            literal += QStringLiteral("\\\\");
            break;
        case u'\n':
            literal += QStringLiteral("\\n");
            break;
        case u'\r':
            literal += QStringLiteral("\\r");
            break;
        case u'\t':
            literal += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x2028 || c.unicode() == 0x2029 || c.unicode() == 0x7f)
                literal += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                literal += c;
        }
    }
    return literal + QStringLiteral("\"");
}

QString encodedFileUrl(const QString &path)
{
    return QStringLiteral("file://") + QString::fromLatin1(QFile::encodeName(path).toPercentEncoding("/"));
}

QString plasmaScript(const QString &path, const QColor &fill, const QList<MonitorBitmap> &monitors)
{
    QString script = QStringLiteral("var all = desktops();\n");
    // Holds only the monitors whose bitmap differs from the primary's; the rest get `path` as the
    // fallback of imageOf().
    QStringList own;
    if (!path.isEmpty())
        for (const MonitorBitmap &monitor : monitors)
            if (monitor.path != path) {
                const QRect &r = monitor.monitor.pixels;
                // The image goes in last because its URL can hold codes such as %2C, for a comma,
                // which a later arg() would read as marker %2.
                own << QStringLiteral("{x: %1, y: %2, w: %3, h: %4, image: %5}")
                           .arg(r.x())
                           .arg(r.y())
                           .arg(r.width())
                           .arg(r.height())
                           .arg(scriptStringLiteral(encodedFileUrl(monitor.path)));
            }
    // For a 3840x2160 monitor at x 3840 and a Plasma screen of 1920x1080 at x 1920, f is 1920 /
    // 3840 = 0.5; 2160 * 0.5 = 1080 fits the height and 3840 * 0.5 = 1920 the position, so that
    // monitor's image is used. Positions may also match unscaled, and a difference of 2 is allowed
    // for rounding. A screen that fits no entry, or a desktop without a screen, gets the primary's
    // image.
    if (!own.isEmpty())
        // Plasma lays its screens out in logical pixels, which are the monitor's own at a scale of 1.
        script += QStringLiteral("var own = [%1];\n"
                                 "function imageOf(d, image) {\n"
                                 "    if (typeof d.screen != \"number\" || d.screen < 0) return image;\n"
                                 "    var g = screenGeometry(d.screen);\n"
                                 "    for (var j = 0; j < own.length; ++j) {\n"
                                 "        var m = own[j], f = g.width / m.w;\n"
                                 "        var near = function (a, b) { return Math.abs(a - b) <= 2; };\n"
                                 "        if (near(m.h * f, g.height) && ((near(m.x, g.x) && near(m.y, g.y))\n"
                                 "                || (near(m.x * f, g.x) && near(m.y * f, g.y))))\n"
                                 "            return m.image;\n"
                                 "    }\n"
                                 "    return image;\n"
                                 "}\n")
                      .arg(own.join(QStringLiteral(", ")));
    script += QStringLiteral("for (var i = 0; i < all.length; ++i) {\n"
                             "    var d = all[i];\n");
    // Removal only switches the plugin; `fill` is not used and the picture plugin's stored
    // settings are not written.
    if (path.isEmpty()) {
        script += QStringLiteral("    d.wallpaperPlugin = \"org.kde.color\";\n");
    } else {
        // The whole picture on the fill colour (Qt's Image.PreserveAspectFit); Plasma's default crops
        // it, and its blurred copy of the picture would stand in for the colour.
        script +=
            QStringLiteral("    d.wallpaperPlugin = \"org.kde.image\";\n"
                           "    d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
                           "    d.writeConfig(\"Image\", %1);\n"
                           "    d.writeConfig(\"FillMode\", 1);\n"
                           "    d.writeConfig(\"Color\", \"%2\");\n"
                           "    d.writeConfig(\"Blur\", false);\n")
                .arg(own.isEmpty() ? scriptStringLiteral(encodedFileUrl(path))
                                   : QStringLiteral("imageOf(d, %1)").arg(scriptStringLiteral(encodedFileUrl(path))),
                     fill.name(QColor::HexRgb));
    }
    return script + QStringLiteral("}\n");
}

QString plasmaPluginScript()
{
    // Desktops already on the picture plugin are left alone, so repeating a set does not switch
    // them again.
    return QStringLiteral("var all = desktops();\n"
                          "for (var i = 0; i < all.length; ++i)\n"
                          "    if (all[i].wallpaperPlugin != \"org.kde.image\")\n"
                          "        all[i].wallpaperPlugin = \"org.kde.image\";\n");
}

bool KdeWallpaper::run(const QString &script) const
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
                                       QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
    message.setArguments({script});
    // Blocks until plasmashell answers or the call times out; a timeout arrives as an error
    // message and takes the failure branch.
    const QDBusMessage reply = m_bus.call(message);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return desktopFailure(QStringLiteral("KDE Plasma"),
                              QStringLiteral("running the wallpaper script in plasmashell"),
                              reply.errorName() + QStringLiteral(": ") + reply.errorMessage());
    return true;
}

// Without monitors the script has no imageOf(), and every desktop gets the same picture.
bool KdeWallpaper::set(const QString &path, const QColor &fill) { return setPerMonitor(path, fill, {}); }

bool KdeWallpaper::setPerMonitor(const QString &path, const QColor &fill, const QList<MonitorBitmap> &monitors)
{
    if (!m_bus.isConnected())
        return desktopFailure(QStringLiteral("KDE Plasma"), QStringLiteral("connecting to the session bus"),
                              m_bus.lastError().message());
    if (path.isEmpty())
        return run(plasmaScript(path, fill));
    // The shell writes a wallpaper's settings into the wallpaper it shows, and takes a new one in only
    // after the script: written in the same script as the change from the plain colour, the fill
    // colour would become the plain colour's, shown after the next removal.
    if (!run(plasmaPluginScript()))
        return false;
    // Plasma keeps a picture it has shown under its URL, so each set names a new file.
    std::map<QString, std::unique_ptr<FreshName>> fresh;
    // Makes one new name per bitmap, however many monitors share it. Two FreshName objects for one
    // file would delete each other's names, since keep() removes all but its own.
    const auto shown = [&](const QString &bitmap) {
        auto &name = fresh[bitmap];
        if (!name)
            name = std::make_unique<FreshName>(bitmap);
        return name->path();
    };
    const QString primary = shown(path);
    QList<MonitorBitmap> own;
    // Compares the original paths, because shown() gives the renamed ones. A monitor that uses the
    // primary's bitmap needs no entry.
    for (const MonitorBitmap &monitor : monitors)
        if (monitor.path != path)
            own << MonitorBitmap{monitor.monitor, shown(monitor.path)};
    // Returning here destroys `fresh`, and with it the new files, while the names from earlier
    // sets stay.
    if (!run(plasmaScript(primary, fill, own)))
        return false;
    // Comes after the reply because keep() deletes the earlier names, which the desktops may show
    // until the script has run.
    for (auto &[bitmap, name] : fresh)
        name->keep();
    return true;
}
