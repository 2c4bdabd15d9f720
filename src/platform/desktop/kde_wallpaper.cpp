/*
 * Changes the wallpaper by sending plasmashell a small script over the session bus. The path is
 * percent-encoded into a URL, quoted as a script string and placed in a loop over the desktops;
 * the reply then decides whether the fresh file name is kept. Removal takes the same route with an
 * empty path.
 */
#include "platform/desktop/kde_wallpaper.h"

#include "platform/desktop/desktop_log.h"
#include "platform/desktop/fresh_name.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QFile>

#include <utility>

KdeWallpaper::KdeWallpaper(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

// Without the escapes, a quote or backslash in the text would end or alter the literal and break
// the script around it.
QString scriptStringLiteral(const QString &text)
{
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

QString plasmaScript(const QString &path)
{
    QString script = QStringLiteral("var all = desktops();\n"
                                    "for (var i = 0; i < all.length; ++i) {\n"
                                    "    var d = all[i];\n");
    if (path.isEmpty()) {
        script += QStringLiteral("    d.wallpaperPlugin = \"org.kde.color\";\n");
    } else {
        // The plugin is chosen before its settings group is opened, and writeConfig() writes to
        // the group opened last, so these lines must keep their order.
        script += QStringLiteral("    d.wallpaperPlugin = \"org.kde.image\";\n"
                                 "    d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
                                 "    d.writeConfig(\"Image\", %1);\n")
                      .arg(scriptStringLiteral(encodedFileUrl(path)));
    }
    return script + QStringLiteral("}\n");
}

bool KdeWallpaper::set(const QString &path, const QColor &)
{
    const QString desktop = QStringLiteral("KDE Plasma");
    if (!m_bus.isConnected())
        return desktopFailure(desktop, QStringLiteral("connecting to the session bus"), m_bus.lastError().message());
    // Plasma keeps a picture it has shown under its URL, so each set names a new file.
    FreshName shown(path);
    // For an empty path no new name is made and shown.path() is empty too, which selects the plain
    // colour script.
    QDBusMessage message =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
                                       QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
    message.setArguments({plasmaScript(shown.path())});
    // Blocks until the shell answers or the call times out; a timeout arrives as an error message
    // and takes the failure path.
    const QDBusMessage reply = m_bus.call(message);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return desktopFailure(desktop, QStringLiteral("running the wallpaper script in plasmashell"),
                              reply.errorName() + QStringLiteral(": ") + reply.errorMessage());
    shown.keep();
    return true;
}
