#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class QIODevice;

// The main window's settings that the file keeps between runs besides the history: the fill colour
// and the target size.
struct SettingsState {
    qint16 r = 0;
    qint16 g = 0;
    qint16 b = 0;
    qint32 xx = 0;
    qint32 yy = 0;

    friend bool operator==(const SettingsState &, const SettingsState &) = default;
};

// The values of the settings file's first line: the history's length, the current picture's place
// in it, then the state.
struct SettingsValues {
    qint32 count = 0;
    qint32 position = 0;
    SettingsState state;
};

// The first line as the program writes it: every number preceded by a blank (a minus sign when
// negative) and followed by one, then CR LF.
QByteArray settingsFirstLine(const SettingsValues &values);

// The whole settings file for a history list, the current picture and the state.
// The position is that of the last entry equal to the current picture, or the count when none is.
// An entry that would not read back as written (a line break inside it, or text UTF-8 cannot carry)
// is left out, and the count and position are worked out without it.
QByteArray formatSettings(const QStringList &entries, const QString &current, const SettingsState &state);

// Replaces the file with the content, whole or not at all: a failed write leaves the old file as
// it was. False when the file could not be written.
bool writeSettingsFile(const QString &path, const QByteArray &content);

// Reads a settings file: the first line at once, then one path at a time. A damaged
// file never stops it: a field that cannot be read as a whole number of its size counts as 0, and
// reading ends at the end of the file however many paths the first line announced.
class SettingsReader {
public:
    explicit SettingsReader(QIODevice &device);

    const SettingsValues &values() const { return m_values; }
    // The next path line, blanks and commas included; nullopt once the announced count has been
    // read or the file has ended.
    std::optional<QString> nextPath();

private:
    std::optional<QByteArray> nextLine();

    QByteArray m_data;
    qsizetype m_offset = 0;
    SettingsValues m_values;
    qint32 m_remaining = 0;
};
