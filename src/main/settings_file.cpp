#include "main/settings_file.h"

#include <QIODevice>
#include <QSaveFile>
#include <QStringDecoder>

#include <limits>
#include <vector>

#include <unistd.h>

namespace {

void appendNumber(QByteArray &line, qint64 value)
{
    line += value < 0 ? '-' : ' ';
    line += QByteArray::number(value < 0 ? -value : value);
    line += ' ';
}

// A field of the first line as a whole number of the given range, or 0 when it is not one.
qint64 fieldValue(const QByteArray &field, qint64 lowest, qint64 highest)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    if (i == field.size())
        return 0;
    qint64 value = 0;
    for (; i < field.size(); ++i) {
        const char c = field[i];
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
        // Past this bound the value fits no field, and going on could overflow.
        if (value > qint64(std::numeric_limits<quint32>::max()))
            return 0;
    }
    if (negative)
        value = -value;
    return value < lowest || value > highest ? 0 : value;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The seven fields of the first line: each may be preceded by blanks and ends at a blank, a comma
// or the line end; one comma after a field and the blanks round it separate it from the next.
std::vector<QByteArray> firstLineFields(const QByteArray &line)
{
    std::vector<QByteArray> fields;
    qsizetype i = 0;
    while (fields.size() < 7) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i == line.size())
            break;
        const qsizetype start = i;
        while (i < line.size() && !isBlank(line[i]) && line[i] != ',')
            ++i;
        fields.push_back(line.mid(start, i - start));
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i < line.size() && line[i] == ',')
            ++i;
    }
    return fields;
}

// A path line as text. A byte-order mark at the start of a line is part of the name: decoding
// must not swallow it, or the entry would name another file.
QString decodeLine(const QByteArray &line)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(line);
}

bool readsBackAsWritten(const QString &entry)
{
    if (entry.contains(QLatin1Char('\n')) || entry.contains(QLatin1Char('\r')))
        return false;
    return decodeLine(entry.toUtf8()) == entry;
}

} // namespace

QByteArray settingsFirstLine(const SettingsValues &values)
{
    QByteArray line;
    appendNumber(line, values.count);
    appendNumber(line, values.position);
    appendNumber(line, values.state.r);
    appendNumber(line, values.state.g);
    appendNumber(line, values.state.b);
    appendNumber(line, values.state.xx);
    appendNumber(line, values.state.yy);
    line += "\r\n";
    return line;
}

QByteArray formatSettings(const QStringList &entries, const QString &current, const SettingsState &state)
{
    QByteArray lines;
    SettingsValues values;
    values.state = state;
    qint32 position = -1;
    for (const QString &entry : entries) {
        if (!readsBackAsWritten(entry))
            continue;
        if (entry == current)
            position = values.count;
        ++values.count;
        lines += entry.toUtf8();
        lines += "\r\n";
    }
    values.position = position < 0 ? values.count : position;
    return settingsFirstLine(values) + lines;
}

bool writeSettingsFile(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    // Unbuffered, so a short write shows in write()'s result rather than being lost in a late
    // flush; commit() alone has been seen to report success over a file cut short.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (file.write(content) != content.size() || file.error() != QFileDevice::NoError || ::fsync(file.handle()) != 0) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

SettingsReader::SettingsReader(QIODevice &device)
    // One read of the whole file; line by line from the device costs more than the lookups of
    // the paths it holds.
    : m_data(device.readAll())
{
    QByteArray line = nextLine().value_or(QByteArray());
    // An editor may have put a byte-order mark before the first number.
    if (line.startsWith("\xEF\xBB\xBF"))
        line.remove(0, 3);
    const std::vector<QByteArray> fields = firstLineFields(line);
    auto field = [&fields](size_t index, qint64 lowest, qint64 highest) {
        return index < fields.size() ? fieldValue(fields[index], lowest, highest) : 0;
    };
    constexpr qint64 min32 = std::numeric_limits<qint32>::min();
    constexpr qint64 max32 = std::numeric_limits<qint32>::max();
    constexpr qint64 min16 = std::numeric_limits<qint16>::min();
    constexpr qint64 max16 = std::numeric_limits<qint16>::max();
    m_values.count = qint32(field(0, min32, max32));
    m_values.position = qint32(field(1, min32, max32));
    m_values.state.r = qint16(field(2, min16, max16));
    m_values.state.g = qint16(field(3, min16, max16));
    m_values.state.b = qint16(field(4, min16, max16));
    m_values.state.xx = qint32(field(5, min32, max32));
    m_values.state.yy = qint32(field(6, min32, max32));
    m_remaining = std::max<qint32>(m_values.count, 0);
}

std::optional<QByteArray> SettingsReader::nextLine()
{
    if (m_offset >= m_data.size())
        return std::nullopt;
    qsizetype end = m_data.indexOf('\n', m_offset);
    const qsizetype next = end < 0 ? m_data.size() : end + 1;
    if (end < 0)
        end = m_data.size();
    // CR LF as written, LF alone as other editors leave it; a CR at the very end of a cut file too.
    if (end > m_offset && m_data.at(end - 1) == '\r')
        --end;
    QByteArray line = m_data.sliced(m_offset, end - m_offset);
    m_offset = next;
    return line;
}

std::optional<QString> SettingsReader::nextPath()
{
    if (m_remaining <= 0)
        return std::nullopt;
    const std::optional<QByteArray> line = nextLine();
    if (!line) {
        m_remaining = 0;
        return std::nullopt;
    }
    --m_remaining;
    return decodeLine(*line);
}
