#include "platform/desktop/xfce_wallpaper.h"

#include "platform/desktop/desktop_log.h"
#include "platform/desktop/fresh_name.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QJsonArray>
#include <QRegularExpression>
#include <QVariantMap>

#include <algorithm>
#include <map>
#include <memory>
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
constexpr int colourSolid = 0;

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

std::optional<QVariant> property(const QDBusConnection &bus, const QString &name)
{
    const QDBusMessage reply = call(bus, QStringLiteral("GetProperty"), {channel, name});
    if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant value = reply.arguments().constFirst();
    if (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    // An array (a colour) comes as an array of variants.
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentType() != QDBusArgument::ArrayType)
            return std::nullopt;
        QVariantList items;
        argument.beginArray();
        while (!argument.atEnd()) {
            QDBusVariant item;
            argument >> item;
            items << item.variant();
        }
        argument.endArray();
        value = items;
    }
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

// Removes a property; one that is not there is no failure.
bool resetProperty(const QDBusConnection &bus, const QString &name)
{
    if (!property(bus, name))
        return true;
    const QDBusMessage reply = call(bus, QStringLiteral("ResetProperty"), {channel, name, false});
    return reply.type() != QDBusMessage::ErrorMessage || failure(QStringLiteral("resetting ") + name, reply);
}

// A property of the same backdrop as the picture's.
QString sibling(const QString &imageProperty, const char *name)
{
    return imageProperty.left(imageProperty.size() - imageSuffix.size()) + u'/' + QLatin1String(name);
}

// The connector a backdrop's property belongs to: "HDMI-1" of /backdrop/screen0/monitorHDMI-1/workspace0/...
QString monitorOf(const QString &imageProperty)
{
    static const QRegularExpression pattern(QStringLiteral("^/backdrop/screen[0-9]+/monitor([^/]+)/"));
    return pattern.match(imageProperty).captured(1);
}

QString styleProperty(const QString &imageProperty) { return sibling(imageProperty, "image-style"); }

// The properties of a backdrop that make up the user's own background, all of which a set changes.
QStringList ownProperties(const QString &imageProperty)
{
    return {imageProperty, styleProperty(imageProperty), sibling(imageProperty, "color-style"),
            sibling(imageProperty, "rgba1")};
}

QVariantList rgba(const QColor &colour)
{
    return {double(colour.redF()), double(colour.greenF()), double(colour.blueF()), 1.0};
}

// The value as xfconf keeps it from a saved one: the picture a text, the styles whole numbers, the
// colour an array of numbers.
std::optional<QVariant> fromSaved(const QString &name, const QJsonValue &saved)
{
    if (name.endsWith(imageSuffix) && saved.isString())
        return saved.toString();
    if (name.endsWith(QLatin1String("-style")) && saved.isDouble())
        return saved.toInt();
    if (name.endsWith(QLatin1String("/rgba1")) && saved.isArray()) {
        QVariantList components;
        const QJsonArray array = saved.toArray();
        for (const auto &component : array)
            components << component.toDouble();
        return components;
    }
    return std::nullopt;
}

} // namespace

XfceWallpaper::XfceWallpaper(QDBusConnection bus, QString outputName, const QString &savedFile)
    : m_bus(std::move(bus))
    , m_outputName(std::move(outputName))
    , m_saved(savedFile, desktopName)
{
}

bool XfceWallpaper::saveOwnBackground(const QStringList &images) const
{
    if (m_saved.load())
        return true;
    QJsonObject properties;
    for (const QString &image : images)
        for (const QString &name : ownProperties(image)) {
            const std::optional<QVariant> value = property(m_bus, name);
            // A property that is not there goes again at the removal.
            properties.insert(name, value ? QJsonValue::fromVariant(*value) : QJsonValue());
        }
    return m_saved.save({{QStringLiteral("properties"), properties}});
}

bool XfceWallpaper::remove(const QStringList &images) const
{
    // First what the user had before the first set, then no picture on any backdrop.
    if (const auto saved = m_saved.load()) {
        const QJsonObject properties = saved->value(QStringLiteral("properties")).toObject();
        for (auto it = properties.constBegin(); it != properties.constEnd(); ++it) {
            if (it.key().endsWith(QLatin1String("/image-style")))
                continue;
            if (it.value().isNull()) {
                if (!resetProperty(m_bus, it.key()))
                    return false;
            } else if (const auto value = fromSaved(it.key(), it.value())) {
                if (!setProperty(m_bus, it.key(), *value))
                    return false;
            }
        }
    }
    for (const QString &image : images)
        if (!setProperty(m_bus, styleProperty(image), styleNone))
            return false;
    return m_saved.forget();
}

bool XfceWallpaper::set(const QString &path, const QColor &fill) { return setPerMonitor(path, fill, {}); }

bool XfceWallpaper::setPerMonitor(const QString &path, const QColor &fill, const QList<MonitorBitmap> &monitors)
{
    if (!m_bus.isConnected())
        return desktopFailure(desktopName, QStringLiteral("connecting to the session bus"),
                              m_bus.lastError().message());
    std::optional<QStringList> images = imageProperties(m_bus);
    if (!images)
        return false;
    const auto backdropOf = [](const QString &monitor) {
        return QStringLiteral("/backdrop/screen0/monitor%1/workspace0%2").arg(monitor, imageSuffix);
    };
    if (images->isEmpty())
        images->append(backdropOf(m_outputName.isEmpty() ? QStringLiteral("0") : m_outputName));
    // A monitor the desktop has not written a backdrop for yet gets one, so that it shows its own bitmap.
    for (const MonitorBitmap &monitor : monitors) {
        const QString name = monitor.monitor.name;
        if (!name.isEmpty() && !name.contains(u'/')
            && std::none_of(images->cbegin(), images->cend(),
                            [&](const QString &image) { return monitorOf(image) == name; }))
            images->append(backdropOf(name));
    }

    if (path.isEmpty())
        return remove(*images);
    if (!saveOwnBackground(*images))
        return false;

    // The desktop reloads a backdrop only when its file name changes. The whole bitmap shows, on the
    // fill colour, whatever style the desktop or the user chose before (xfdesktop's own first one
    // crops).
    std::map<QString, std::unique_ptr<FreshName>> shown;
    for (const QString &image : std::as_const(*images)) {
        QString bitmap = path;
        for (const MonitorBitmap &monitor : monitors)
            if (!monitor.monitor.name.isEmpty() && monitor.monitor.name == monitorOf(image))
                bitmap = monitor.path;
        auto &fresh = shown[bitmap];
        if (!fresh)
            fresh = std::make_unique<FreshName>(bitmap);
        if (!setProperty(m_bus, sibling(image, "color-style"), colourSolid)
            || !setProperty(m_bus, sibling(image, "rgba1"), rgba(fill)))
            return false;
        // From here the backdrop may name the file, whatever a later property does.
        fresh->hold();
        if (!setProperty(m_bus, image, fresh->path()) || !setProperty(m_bus, styleProperty(image), styleScaled))
            return false;
    }
    for (auto &[bitmap, fresh] : shown)
        fresh->keep();
    return true;
}
