/*
 * Reads and writes text keys of a GSettings schema, going through lookUp() and a key check before
 * a settings handle is used. Writes are gathered in one handle, applied together, synced, and then
 * compared through a second handle. readKeys() and savedWrites() are a pair: one turns keys into a
 * JSON object, the other turns that object back into writes. gio.h stands before the Qt headers
 * because Qt defines `signals` as a macro, and gio has a struct member of that name.
 */
#include <gio/gio.h>

#include "platform/desktop/gsettings_keys.h"

#include "platform/desktop/desktop_log.h"

#include <QFile>

#include <memory>

namespace {

// Gives back the reference that g_settings_new_full() hands to its caller when the SettingsPtr
// goes out of scope.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using SettingsPtr = std::unique_ptr<GSettings, GObjectUnref>;

struct SchemaUnref {
    void operator()(GSettingsSchema *schema) const { g_settings_schema_unref(schema); }
};
using SchemaPtr = std::unique_ptr<GSettingsSchema, SchemaUnref>;

SchemaPtr lookUp(const QByteArray &schema)
{
    // The default source is null when no schemas are installed at all. TRUE in the lookup below
    // searches the parent sources too, so a schema from another data directory is found.
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    if (!source)
        return nullptr;
    return SchemaPtr(g_settings_schema_source_lookup(source, schema.constData(), TRUE));
}

bool schemaHasKey(GSettingsSchema *schema, const QByteArray &key)
{
    return g_settings_schema_has_key(schema, key.constData());
}

// Only keys of string type, enumerations included, are handled here.
bool isStringKey(GSettingsSchema *schema, const QByteArray &key)
{
    // gio ends the process when asked for a key the schema lacks, so callers test schemaHasKey()
    // first.
    GSettingsSchemaKey *schemaKey = g_settings_schema_get_key(schema, key.constData());
    const bool isString = g_variant_type_equal(g_settings_schema_key_get_value_type(schemaKey), G_VARIANT_TYPE_STRING);
    g_settings_schema_key_unref(schemaKey);
    return isString;
}

bool inRange(GSettingsSchema *schema, const QByteArray &key, GVariant *value)
{
    // For an enumeration key this accepts only the nicks the schema lists; a text key without
    // restrictions accepts any string.
    GSettingsSchemaKey *schemaKey = g_settings_schema_get_key(schema, key.constData());
    const bool ok = g_settings_schema_key_range_check(schemaKey, value);
    g_settings_schema_key_unref(schemaKey);
    return ok;
}

std::optional<QString> readFrom(GSettings *settings, const QByteArray &key)
{
    GVariant *value = g_settings_get_value(settings, key.constData());
    if (!value)
        return std::nullopt;
    // Stays empty for a value of another type. The text is copied into the QString before the
    // variant that owns it is released.
    std::optional<QString> text;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
        text = QString::fromUtf8(g_variant_get_string(value, nullptr));
    g_variant_unref(value);
    return text;
}

bool failure(const QByteArray &schema, const QString &step, const QString &reason)
{
    return desktopFailure(QStringLiteral("GSettings ") + QString::fromLatin1(schema), step, reason);
}

} // namespace

namespace GSettingsKeys {

bool hasKey(const QByteArray &schema, const QByteArray &key)
{
    const SchemaPtr found = lookUp(schema);
    return found && schemaHasKey(found.get(), key);
}

std::optional<QString> read(const QByteArray &schema, const QByteArray &key)
{
    const SchemaPtr found = lookUp(schema);
    if (!found || !schemaHasKey(found.get(), key) || !isStringKey(found.get(), key))
        return std::nullopt;
    const SettingsPtr settings(g_settings_new_full(found.get(), nullptr, nullptr));
    return readFrom(settings.get(), key);
}

bool writeAndVerify(const QByteArray &schema, const QList<Write> &writes)
{
    const SchemaPtr found = lookUp(schema);
    if (!found)
        return failure(schema, QStringLiteral("looking up the schema"), QStringLiteral("the schema is not installed"));
    // Every key is checked before the first write, so one missing key leaves all settings as they
    // were.
    for (const Write &write : writes)
        if (!schemaHasKey(found.get(), write.key) || !isStringKey(found.get(), write.key))
            return failure(schema, QStringLiteral("writing ") + QString::fromLatin1(write.key),
                           QStringLiteral("the schema has no such text key"));
    {
        const SettingsPtr settings(g_settings_new_full(found.get(), nullptr, nullptr));
        // In delay mode the values wait in the handle until g_settings_apply(). If the third of
        // four writes is refused, g_settings_revert() drops the first two and nothing is stored.
        g_settings_delay(settings.get());
        for (const Write &write : writes) {
            const QByteArray utf8 = write.value.toUtf8();
            // Sinking the floating reference makes it ours. g_settings_set_value() would otherwise
            // consume it, and the unref below has to be right in every branch, including those
            // that never reach the set.
            GVariant *value = g_variant_ref_sink(g_variant_new_string(utf8.constData()));
            QString refused;
            if (!inRange(found.get(), write.key, value))
                refused = QStringLiteral("\"%1\" is not one of its values").arg(write.value);
            else if (!g_settings_is_writable(settings.get(), write.key.constData()))
                refused = QStringLiteral("the key is locked");
            else if (!g_settings_set_value(settings.get(), write.key.constData(), value))
                refused = QStringLiteral("the value was refused");
            g_variant_unref(value);
            if (!refused.isEmpty()) {
                g_settings_revert(settings.get());
                return failure(schema, QStringLiteral("writing ") + QString::fromLatin1(write.key), refused);
            }
        }
        g_settings_apply(settings.get());
    }
    // Waits until the applied writes have gone to the backend; without it the comparison below
    // could run too early.
    g_settings_sync();
    const SettingsPtr check(g_settings_new_full(found.get(), nullptr, nullptr));
    // A key that cannot be read gives nullopt, which differs from any string and so counts as a
    // failure too.
    for (const Write &write : writes)
        if (readFrom(check.get(), write.key) != write.value)
            return failure(schema, QStringLiteral("reading back ") + QString::fromLatin1(write.key),
                           QStringLiteral("the value written was not kept (is the settings service, dconf, reachable "
                                          "on the session bus?)"));
    return true;
}

QList<Write> wholeBitmapOn(const QColor &fill)
{
    return {{QByteArrayLiteral("picture-options"), QStringLiteral("scaled")},
            {QByteArrayLiteral("primary-color"), fill.name(QColor::HexRgb)},
            {QByteArrayLiteral("color-shading-type"), QStringLiteral("solid")}};
}

QJsonObject readKeys(const QByteArray &schema, const QList<QByteArray> &keys)
{
    QJsonObject values;
    // A key that cannot be read is left out instead of stored as empty, so savedWrites() will not
    // later blank it.
    for (const QByteArray &key : keys)
        if (const auto value = read(schema, key))
            values.insert(QString::fromLatin1(key), *value);
    return values;
}

QList<Write> savedWrites(const QByteArray &schema, const QJsonObject &saved, const QList<QByteArray> &keys)
{
    QList<Write> writes;
    for (const QByteArray &key : keys) {
        // A name missing from the object gives an undefined value, which fails isString() and is
        // skipped.
        const QJsonValue value = saved.value(QString::fromLatin1(key));
        if (value.isString() && hasKey(schema, key))
            writes.append({key, value.toString()});
    }
    return writes;
}

QString fileUri(const QString &path)
{
    const QByteArray local = QFile::encodeName(path);
    gchar *uri = g_filename_to_uri(local.constData(), nullptr, nullptr);
    if (!uri)
        return {};
    QString text = QString::fromUtf8(uri);
    g_free(uri);
    return text;
}

} // namespace GSettingsKeys
