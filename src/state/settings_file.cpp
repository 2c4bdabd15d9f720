#include "state/settings_file.h"

#include "platform/replacing_file.h"
#include "state/history_list.h"

#include <QFile>
#include <QIODevice>
#include <QStringDecoder>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

void appendNumber(QByteArray &line, qint64 value)
{
    line += value < 0 ? '-' : ' ';
    line += QByteArray::number(value < 0 ? -value : value);
    line += ' ';
}

// Bytes asked of the device at a time.
constexpr qint64 ChunkBytes = 64 * 1024;

// A field of the first line as a whole number of the given range; nullopt when it is not one.
std::optional<qint64> fieldValue(const QByteArray &field, qint64 lowest, qint64 highest)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    if (i == field.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < field.size(); ++i) {
        const char c = field[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Past this bound the value fits no field, and going on could overflow.
        if (value > qint64(std::numeric_limits<quint32>::max()))
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < lowest || value > highest)
        return std::nullopt;
    return value;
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
    const QByteArray bytes = entry.toUtf8();
    return bytes.size() <= MaxSettingsLineBytes && decodeLine(bytes) == entry;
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

QByteArray formatSettings(const QStringList &entries, const ProgramState &state)
{
    const QString &current = state.curfile;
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

bool writeSettingsFile(const QString &path, const QByteArray &content, QString *why)
{
    ReplacingFile file(path);
    // A failed write is remembered by the file and refused at commit, as is a failed flush to disk.
    if (file.open()) {
        file.write(content);
        if (file.commit())
            return true;
    }
    if (why)
        *why = file.errorString();
    return false;
}

QString damagedSettingsPath(const QString &path) { return path + QStringLiteral(".damaged"); }

bool keepDamagedSettingsFile(const QString &path, QString *why)
{
    // A rename keeps the file whole however large it is, and moves a link as a link.
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(damagedSettingsPath(path)).constData()) == 0
        || errno == ENOENT)
        return true;
    if (why)
        *why = qt_error_string(errno);
    return false;
}

SettingsReader::SettingsReader(QIODevice &device)
    : m_device(device)
{
    const Line first = nextLine();
    if (first == Line::End)
        return;
    if (first == Line::TooLong) {
        m_damaged = true;
        return;
    }
    QByteArray &line = m_line;
    // An editor may have put a byte-order mark before the first number.
    if (line.startsWith("\xEF\xBB\xBF"))
        line.remove(0, 3);
    const std::vector<QByteArray> fields = firstLineFields(line);
    m_damaged = fields.size() < 7;
    auto field = [&](size_t index, qint64 lowest, qint64 highest) {
        const std::optional<qint64> value =
            index < fields.size() ? fieldValue(fields[index], lowest, highest) : std::nullopt;
        if (!value)
            m_damaged = true;
        return value.value_or(0);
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
    // The program never writes a negative count; reading none of the paths below it must not pass
    // for a file read whole, or replacing it would lose them.
    if (m_values.count < 0)
        m_damaged = true;
    m_remaining = std::max<qint32>(m_values.count, 0);
}

bool SettingsReader::fill()
{
    if (m_atEnd)
        return false;
    if (m_chunk.isEmpty())
        m_chunk.resize(ChunkBytes);
    const qint64 got = m_device.read(m_chunk.data(), m_chunk.size());
    m_offset = 0;
    m_filled = got > 0 ? got : 0;
    m_atEnd = got <= 0;
    // A read that fails is no end of the file: what follows it is not known.
    if (got < 0)
        m_damaged = true;
    return got > 0;
}

SettingsReader::Line SettingsReader::nextLine()
{
    m_line.truncate(0);
    bool any = false;
    for (;;) {
        if (m_offset == m_filled && !fill())
            return any ? Line::Read : Line::End;
        if (m_afterCr) {
            m_afterCr = false;
            if (m_chunk.at(m_offset) == '\n') {
                ++m_offset;
                continue;
            }
        }
        const char *begin = m_chunk.constData() + m_offset;
        const char *end = m_chunk.constData() + m_filled;
        const char *stop = begin;
        while (stop != end && *stop != '\n' && *stop != '\r')
            ++stop;
        // Nothing more of the line is read: a file of one endless line costs no more than this.
        if (m_line.size() + (stop - begin) > MaxSettingsLineBytes) {
            m_atEnd = true;
            return Line::TooLong;
        }
        m_line.append(begin, stop - begin);
        any = true;
        m_offset += stop - begin;
        if (stop != end) {
            m_afterCr = *stop == '\r';
            ++m_offset;
            return Line::Read;
        }
    }
}

std::optional<QString> SettingsReader::nextPath()
{
    if (m_remaining <= 0)
        return std::nullopt;
    const Line line = nextLine();
    if (line != Line::Read) {
        m_remaining = 0;
        m_damaged = m_damaged || line == Line::TooLong;
        return std::nullopt;
    }
    --m_remaining;
    return decodeLine(m_line);
}

bool readSettings(QIODevice &device, ProgramState &state, const HistoryList &history, const QString &wallfile,
                  const std::function<void(const QString &)> &add)
{
    SettingsReader reader(device);
    const SettingsValues &values = reader.values();
    state.r = values.state.r;
    state.g = values.state.g;
    state.b = values.state.b;
    state.xx = values.state.xx;
    state.yy = values.state.yy;
    while (const std::optional<QString> entry = reader.nextPath())
        add(*entry);
    // A position the list as loaded does not hold, negative ones included, names no entry.
    if (values.position < values.count)
        state.curfile =
            values.position >= 0 && values.position < history.count() ? history.entry(values.position) : QString();
    else
        state.curfile = wallfile;
    return reader.isDamaged();
}
