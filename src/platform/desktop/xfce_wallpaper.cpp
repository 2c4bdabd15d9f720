/*
 * Puts a picture on the XFCE backdrops by writing xfconf properties over the session bus. Setting
 * first lists the properties that name a picture, or makes up one when there are none, then writes
 * the picture and, where needed, the style beside it. Removing changes only the styles. Each write
 * is read back, and the first failure ends the work, leaving the backdrops already written as they
 * are.
 */
#include "platform/desktop/xfce_wallpaper.h"

#include "platform/desktop/desktop_log.h"
#include "platform/desktop/fresh_name.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace {

const QString service = QStringLiteral("org.xfce.Xfconf");
const QString objectPath = QStringLiteral("/org/xfce/Xfconf");
const QString interfaceName = QStringLiteral("org.xfce.Xfconf");
const QString channel = QStringLiteral("xfce4-desktop");
const QString imageSuffix = QStringLiteral("/last-image");

const QString desktopName = QStringLiteral("XFCE");

bool failure(const QString &step, const QDBusMessage &reply)
{
    return desktopFailure(desktopName, step, reply.errorName() + QStringLiteral(": ") + reply.errorMessage());
}

constexpr int styleNone = 0;
constexpr int styleScaled = 4;

QDBusMessage call(const QDBusConnection &bus, const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, objectPath, interfaceName, method);
    message.setArguments(arguments);
    return bus.call(message);
}

// The backdrop properties that name a picture; nullopt when xfconfd cannot be asked.
std::optional<QStringList> imageProperties(const QDBusConnection &bus)
{
    const QDBusMessage reply = call(bus, QStringLiteral("GetAllProperties"), {channel, QStringLiteral("/backdrop")});
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // An empty channel is reported as a missing property, not as a broken service.
        if (reply.errorName().startsWith(QLatin1String("org.xfce.Xfconf.Error")))
            return QStringList();
        // An empty list lets set() make up a backdrop, while nullopt makes it give up, so a failed
        // call must not end as an empty list.
        failure(QStringLiteral("listing the backdrops in xfconf"), reply);
        return std::nullopt;
    }
    if (reply.arguments().isEmpty()) {
        desktopFailure(desktopName, QStringLiteral("listing the backdrops in xfconf"), QStringLiteral("empty reply"));
        return std::nullopt;
    }
    const QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    QStringList names;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        if (it.key().endsWith(imageSuffix))
            names << it.key();
    return names;
}

// An unset property and a failed call both give nullopt, and nothing is logged here; callers
// decide what a missing value means.
std::optional<QVariant> property(const QDBusConnection &bus, const QString &name)
{
    const QDBusMessage reply = call(bus, QStringLiteral("GetProperty"), {channel, name});
    if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant value = reply.arguments().constFirst();
    // A value that arrives in a D-Bus variant is unwrapped, or the comparison in setProperty()
    // would set the wrapper against the plain value.
    if (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

bool setProperty(const QDBusConnection &bus, const QString &name, const QVariant &value)
{
    const QString step = QStringLiteral("setting ") + name;
    const QDBusMessage reply =
        call(bus, QStringLiteral("SetProperty"), {channel, name, QVariant::fromValue(QDBusVariant(value))});
    if (reply.type() == QDBusMessage::ErrorMessage)
        return failure(step, reply);
    // A reply without an error is not taken as proof; the value is read back and must compare
    // equal.
    const auto stored = property(bus, name);
    if (!stored || *stored != value)
        return desktopFailure(desktopName, step, QStringLiteral("xfconf did not keep the value"));
    return true;
}

QString styleProperty(const QString &imageProperty)
{
    // The name must end in imageSuffix, since its length is cut off unchecked:
    // "/backdrop/screen0/monitor0/workspace0/last-image" gives
    // "/backdrop/screen0/monitor0/workspace0/image-style".
    return imageProperty.left(imageProperty.size() - imageSuffix.size()) + QStringLiteral("/image-style");
}

} // namespace

XfceWallpaper::XfceWallpaper(QDBusConnection bus, QString outputName)
    : m_bus(std::move(bus))
    , m_outputName(std::move(outputName))
{
}

bool XfceWallpaper::set(const QString &path, const QColor &)
{
    if (!m_bus.isConnected())
        return desktopFailure(desktopName, QStringLiteral("connecting to the session bus"),
                              m_bus.lastError().message());
    std::optional<QStringList> images = imageProperties(m_bus);
    if (!images)
        return false;
    if (images->isEmpty()) {
        const QString monitor = m_outputName.isEmpty() ? QStringLiteral("0") : m_outputName;
        // The suffix brings its own slash, so output "DP-1" gives
        // "/backdrop/screen0/monitorDP-1/workspace0/last-image".
        images->append(QStringLiteral("/backdrop/screen0/monitor%1/workspace0%2").arg(monitor, imageSuffix));
    }

    // The picture names stay in the channel; only the style turns to styleNone, which a later
    // set() recognises and replaces.
    if (path.isEmpty()) {
        for (const QString &image : std::as_const(*images))
            if (!setProperty(m_bus, styleProperty(image), styleNone))
                return false;
        return true;
    }

    // The desktop reloads a backdrop only when its file name changes.
    FreshName shown(path);
    for (const QString &image : std::as_const(*images)) {
        if (!setProperty(m_bus, image, shown.path()))
            return false;
        // A style already chosen is kept, so 5 stays 5; an unset one or 0, as removal leaves it,
        // becomes 4.
        const auto style = property(m_bus, styleProperty(image));
        if ((!style || style->toInt() == styleNone) && !setProperty(m_bus, styleProperty(image), styleScaled))
            return false;
    }
    // Reached only when every backdrop has taken the new name; the early returns above skip it.
    shown.keep();
    return true;
}
