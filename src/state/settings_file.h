#pragma once

#include "state/program_state.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QIODevice;

class HistoryList;

// The values of the settings file's first line: the history's length, the current picture's place
// in it, then the part of the state the file keeps between runs besides the history: the fill
// colour r, g, b and the target size xx, yy.
struct SettingsValues {
    qint32 count = 0;
    qint32 position = 0;
    ProgramState state;
};

// The longest line the reader takes. A path the system can open is at most a few KiB long, so a
// longer line is no path: the file is damaged there, and reading it further could take as long as
// the file is large.
inline constexpr qsizetype MaxSettingsLineBytes = 256 * 1024;

// The first line as the program writes it: every number preceded by a blank (a minus sign when
// negative) and followed by one, then CR LF.
QByteArray settingsFirstLine(const SettingsValues &values);

// The whole settings file for a history list and the state, whose curfile is the current picture.
// The position is that of the last entry equal to the current picture, or the count when none is.
// An entry that would not read back as written (a line break inside it, text UTF-8 cannot carry,
// or a line longer than the reader takes) is left out, and the count and position are worked out
// without it.
QByteArray formatSettings(const QStringList &entries, const ProgramState &state);

// Replaces the file with the content, whole or not at all: a failed write leaves the old file as
// it was, and a symbolic link at the path is replaced rather than written through. False when the
// file could not be written, with the cause in `why`.
bool writeSettingsFile(const QString &path, const QByteArray &content, QString *why = nullptr);

// The name under which a settings file that could not be read is kept before it is replaced.
QString damagedSettingsPath(const QString &path);
// Moves the file to damagedSettingsPath(), replacing an earlier copy there. True when it was moved
// or is gone already; false, with the cause in `why`, when it stays where it is.
bool keepDamagedSettingsFile(const QString &path, QString *why = nullptr);

// Reads a settings file from a device, a chunk at a time: the first line at once, then one path at
// a time, so that memory follows the entries kept rather than the size of the file. Lines end in
// CR LF as written, in LF alone or in CR alone as other editors leave them. A damaged file never
// stops it: a field that cannot be read as a whole number of its size counts as 0, and reading
// ends at the end of the file however many paths the first line announced, or at a line longer
// than MaxSettingsLineBytes, whatever follows it.
class SettingsReader {
public:
    // The device must stay open while the reader is used.
    explicit SettingsReader(QIODevice &device);

    const SettingsValues &values() const { return m_values; }
    // The next path line, blanks and commas included; nullopt once the announced count has been
    // read, the file has ended or a line was too long.
    std::optional<QString> nextPath();

    // True when the file could not be read as the program writes it: it is not empty, yet its first
    // line is not seven whole numbers that fit their fields, its entry count is negative, or a line
    // too long for a path ended the reading. Replacing such a file would lose what it holds.
    bool isDamaged() const { return m_damaged; }

private:
    enum class Line { Read, End, TooLong };
    Line nextLine();
    bool fill();

    QIODevice &m_device;
    QByteArray m_chunk;
    qsizetype m_offset = 0;
    qsizetype m_filled = 0;
    bool m_atEnd = false;
    // The last line ended in CR: a LF right after it belongs to the same line end.
    bool m_afterCr = false;
    QByteArray m_line;
    SettingsValues m_values;
    qint32 m_remaining = 0;
    bool m_damaged = false;
};

// Reads a settings file into the state as start-up does: the fill colour and the target size, then
// every path through `add` (the history's add rule), then the current picture from the stored
// position: the entry there, none for a position the list as loaded does not hold, or `wallfile`
// when the position stands past the announced entries. True when the file is damaged (see
// SettingsReader::isDamaged()).
bool readSettings(QIODevice &device, ProgramState &state, const HistoryList &history, const QString &wallfile,
                  const std::function<void(const QString &)> &add);
