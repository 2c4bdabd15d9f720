#pragma once

#include <QByteArray>
#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// String and enumeration keys of one GSettings schema through gio's default backend.
namespace GSettingsKeys {

struct Write {
    QByteArray key;
    QString value; // a string, or the nick of an enumeration value
};

// Whether the schema is installed and has the key; creating settings for a missing schema would end
// the process, so every other call checks this first.
bool hasKey(const QByteArray &schema, const QByteArray &key);

std::optional<QString> read(const QByteArray &schema, const QByteArray &key);

// Writes the values, waits for the backend and reads them back through a fresh handle: dconf without
// a session bus accepts a write and then drops it, so only what reads back counts as done. A failure
// is logged.
bool writeAndVerify(const QByteArray &schema, const QList<Write> &writes);

// The background keys that show the whole bitmap, scaled to fit whatever its proportions, on the fill
// colour: the same on every set, so that the result never depends on what was chosen before.
QList<Write> wholeBitmapOn(const QColor &fill);

// The values of those of the keys the schema has, as an entry of the saved background.
QJsonObject readKeys(const QByteArray &schema, const QList<QByteArray> &keys);

// The writes that give the saved values of the keys back, for those the schema has.
QList<Write> savedWrites(const QByteArray &schema, const QJsonObject &saved, const QList<QByteArray> &keys);

// The file: URI gio uses for a local path.
QString fileUri(const QString &path);

} // namespace GSettingsKeys
