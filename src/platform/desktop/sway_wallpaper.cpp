#include "platform/desktop/sway_wallpaper.h"

#include "platform/desktop/desktop_log.h"
#include "platform/desktop/fresh_name.h"
#include "platform/desktop/run_program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace {

const QString desktopName = QStringLiteral("sway");

// What sway draws on an output that no configuration gives a background: it clears it to a quarter
// grey. There is no command that takes a background away, so a removal without a background of the
// user's own shows this colour.
const QString swayOwnBackground = QStringLiteral("output * bg #3f3f3f solid_color");

// QSaveFile writes to a temporary file and replaces the target on commit, so a failure halfway
// leaves the old configuration whole.
bool writeWhole(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit())
        return true;
    const QString reason = path + QStringLiteral(": ") + file.errorString();
    file.cancelWriting();
    return desktopFailure(desktopName, QStringLiteral("keeping the wallpaper for the next login"), reason);
}

// The first word of a configuration line and the rest.
std::pair<QString, QString> firstWord(const QString &line)
{
    // Splits at the first blank of any kind and trims the rest, so "set   $a  b" gives "set" and
    // "$a  b". A line of one word has an empty rest.
    const qsizetype blank = line.indexOf(QRegularExpression(QStringLiteral("\\s")));
    if (blank < 0)
        return {line, QString()};
    return {line.left(blank), line.mid(blank + 1).trimmed()};
}

// Reads sway's configuration the way sway does as far as backgrounds go: comments, continued lines,
// variables, blocks and included files (with ~, $HOME and a pattern in the file name).
class BackgroundReader {
public:
    BackgroundReader(QString home, QString skipped)
        : m_home(std::move(home))
        , m_skipped(std::move(skipped))
    {
    }

    void read(const QString &path, int depth = 0)
    {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (depth > 10 || canonical.isEmpty() || m_visited.contains(canonical)
            || canonical == QFileInfo(m_skipped).canonicalFilePath())
            return;
        m_visited.insert(canonical);
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            readText(QString::fromUtf8(file.readAll()), QFileInfo(path).absolutePath(), depth);
    }

    // A configuration's text; folder is where its relative names start.
    void readText(const QString &text, const QString &folder, int depth = 0)
    {
        QStringList blocks;
        QString pending;
        const QStringList lines = text.split(u'\n');
        for (const QString &raw : lines) {
            QString line = pending + raw.trimmed();
            pending.clear();
            if (line.endsWith(u'\\')) {
                pending = line.chopped(1) + u' ';
                continue;
            }
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            if (line == u"}") {
                if (!blocks.isEmpty())
                    blocks.removeLast();
                continue;
            }
            if (!blocks.isEmpty())
                line = blocks.constLast() + u' ' + line;
            if (line.endsWith(u'{')) {
                blocks << line.chopped(1).trimmed();
                continue;
            }
            take(line, folder, depth);
        }
    }

    QStringList backgrounds() const { return m_backgrounds; }

private:
    void take(const QString &line, const QString &folder, int depth)
    {
        const auto [command, rest] = firstWord(line);
        if (command == u"set") {
            const auto [name, value] = firstWord(rest);
            if (name.startsWith(u'$'))
                m_variables.insert(name, value);
        } else if (command == u"include") {
            for (const QString &included : includedFiles(substituted(rest), folder))
                read(included, depth + 1);
        } else if (command == u"output") {
            QStringList words = substituted(rest).split(u' ', Qt::SkipEmptyParts);
            if ((words.contains(QStringLiteral("bg")) || words.contains(QStringLiteral("background")))
                && pictureFound(words, folder))
                m_backgrounds << QStringLiteral("output ") + words.join(u' ');
        }
    }

    // Sway shows nothing for a background whose picture it cannot find (it logs that and keeps what
    // the output had), so such a line draws nothing. A found picture is named in full, since sway
    // takes a relative name from the main configuration's folder when the command comes later.
    bool pictureFound(QStringList &words, const QString &folder) const
    {
        qsizetype at = words.indexOf(QStringLiteral("bg"));
        if (at < 0)
            at = words.indexOf(QStringLiteral("background"));
        if (at < 0 || at + 1 >= words.size() || words.at(at + 1).startsWith(u'#'))
            return true;
        QString picture = words.at(at + 1);
        if (picture.size() >= 2 && picture.startsWith(u'"') && picture.endsWith(u'"'))
            picture = picture.mid(1, picture.size() - 2);
        if (picture.startsWith(QLatin1String("~/")))
            picture = m_home + picture.mid(1);
        picture.replace(QLatin1String("${HOME}"), m_home);
        picture.replace(QLatin1String("$HOME"), m_home);
        // Sway expands the rest like a shell; what it makes of that is its own to say.
        static const QRegularExpression expanded(QStringLiteral("[$`*?\\[{\"']"));
        if (picture.contains(expanded))
            return true;
        if (QDir::isRelativePath(picture))
            picture = QDir(folder).filePath(picture);
        if (!QFileInfo::exists(picture))
            return false;
        words[at + 1] = isPlainSwayWord(picture) ? picture : QStringLiteral("\"") + picture + u'"';
        return true;
    }

    // Longer names first, so that $wallpaper_dir is not taken for $wallpaper.
    QString substituted(QString text) const
    {
        QStringList names = m_variables.keys();
        std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
        for (const QString &name : std::as_const(names))
            text.replace(name, m_variables.value(name));
        return text;
    }

    // Turns the argument of an include into file paths. A name without wildcards is returned
    // unchecked, since read() ignores what does not exist.
    QStringList includedFiles(QString pattern, const QString &folder) const
    {
        if (pattern.startsWith(QLatin1String("~/")))
            pattern = m_home + pattern.mid(1);
        pattern.replace(QLatin1String("${HOME}"), m_home);
        pattern.replace(QLatin1String("$HOME"), m_home);
        if (QDir::isRelativePath(pattern))
            pattern = QDir(folder).filePath(pattern);
        const QFileInfo info(pattern);
        const QString name = info.fileName();
        if (!name.contains(u'*') && !name.contains(u'?') && !name.contains(u'['))
            return {pattern};
        QStringList files;
        const QDir dir = info.dir();
        // Sorting by name fixes the order in which the files are read, and with it which variable
        // values and backgrounds come last.
        const QStringList names = dir.entryList({name}, QDir::Files, QDir::Name);
        for (const QString &entry : names)
            files << dir.filePath(entry);
        return files;
    }

    QString m_home;
    QString m_skipped;
    QSet<QString> m_visited;
    QMap<QString, QString> m_variables;
    QStringList m_backgrounds;
};

} // namespace

// Tells whether a text can stand unquoted in a sway command or configuration line. ASCII is
// limited to a list of plain characters, so "/p/a b.png" and "/p/$a.png" are refused, while
// characters from 0x80 up pass, as in "/p/ä.png".
bool isPlainSwayWord(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool plain = u >= 0x80 || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
                           || u == u'/' || u == u'.' || u == u'_' || u == u'-' || u == u'+' || u == u'@';
        // Characters from 0x80 up include blanks such as the no-break space, so they are tested
        // separately. Both halves of a surrogate pair pass as plain.
        if (!plain || c.isSpace() || u == 0x2028 || u == 0x2029)
            return false;
    }
    return true;
}

SwayWallpaper::SwayWallpaper(QString configHome, QString home, QString program)
    : m_configHome(std::move(configHome))
    , m_home(std::move(home))
    , m_program(std::move(program))
{
}

// The reader skips this path, the include line names it and both set and removal write it, so they
// must agree on one spelling.
QString SwayWallpaper::snippetPath() const { return m_configHome + QStringLiteral("/sway/pellavo-wallpaper.conf"); }

// The failure is logged when the run was not ok; callers just pass the result on.
bool SwayWallpaper::run(const QString &step, const QStringList &command) const
{
    const ProgramRun result = runProgram(m_program, command);
    return result.ok || desktopFailure(desktopName, step, result.failure);
}

bool SwayWallpaper::set(const QString &path, const QColor &fill) { return setPerMonitor(path, fill, {}); }

bool SwayWallpaper::setPerMonitor(const QString &path, const QColor &fill, const QList<MonitorBitmap> &monitors)
{
    if (path.isEmpty())
        return remove();
    // swaybg is started again for every command, but a new name also keeps caches honest.
    std::map<QString, std::unique_ptr<FreshName>> shown;
    const auto shownPath = [&](const QString &bitmap) -> std::optional<QString> {
        auto &fresh = shown[bitmap];
        if (!fresh)
            fresh = std::make_unique<FreshName>(bitmap);
        if (isPlainSwayWord(fresh->path()))
            return fresh->path();
        desktopFailure(desktopName, QStringLiteral("naming the picture"),
                       fresh->path()
                           + QStringLiteral(": sway would expand this path like a shell; only letters, digits "
                                            "and /._-+@ pass unchanged"));
        return std::nullopt;
    };
    // The fallback colour paints the strips beside a bitmap of other proportions than the output's.
    // Every output first, so that one plugged in later shows the primary's; then each output that has
    // a bitmap of its own (an output's own line outlasts the next line for all outputs).
    QList<QStringList> commands;
    QList<FreshName *> named;
    const auto command = [&](const QString &output, const QString &bitmap) {
        const std::optional<QString> name = shownPath(bitmap);
        if (name) {
            commands << QStringList{QStringLiteral("output"), output,
                                    QStringLiteral("bg"),     *name,
                                    QStringLiteral("fit"),    fill.name(QColor::HexRgb)};
            named << shown[bitmap].get();
        }
        return name.has_value();
    };
    if (!command(QStringLiteral("*"), path))
        return false;
    for (const MonitorBitmap &monitor : monitors)
        // A name sway would split or expand cannot be given; that output shows the primary's bitmap.
        if (monitor.path != path && isPlainSwayWord(monitor.monitor.name)
            && !command(monitor.monitor.name, monitor.path))
            return false;
    QStringList lines;
    for (qsizetype i = 0; i < commands.size(); ++i) {
        const QStringList &words = commands.at(i);
        // An output handed the name may show it even when a later command fails.
        named.at(i)->hold();
        if (!run(QStringLiteral("setting the background"), words))
            return false;
        lines << words.join(u' ');
    }
    if (!keepForLogin(lines.join(u'\n')))
        return false;
    for (auto &[bitmap, fresh] : shown)
        fresh->keep();
    return true;
}

std::optional<QStringList> SwayWallpaper::usersBackgrounds() const
{
    // Sway may run another configuration than the one it would find itself (sway -c), and files
    // change after it read them: what it runs is what it says.
    const QString step = QStringLiteral("asking sway for the configuration it runs");
    const ProgramRun result =
        runProgram(m_program, {QStringLiteral("-t"), QStringLiteral("get_config"), QStringLiteral("-r")});
    if (!result.ok) {
        desktopFailure(desktopName, step, result.failure);
        return std::nullopt;
    }
    const QJsonValue text = QJsonDocument::fromJson(result.output).object().value(QStringLiteral("config"));
    if (!text.isString()) {
        desktopFailure(desktopName, step,
                       QStringLiteral("the answer holds no configuration: ")
                           + QString::fromUtf8(result.output.left(200)));
        return std::nullopt;
    }
    // Sway's answer does not say where the file lies; relative names start where sway looks first.
    const QString folder = QFileInfo(configFile().value_or(QStringLiteral("/etc/sway/config"))).absolutePath();
    BackgroundReader reader(m_home, snippetPath());
    reader.readText(text.toString(), folder);
    const QStringList found = reader.backgrounds();
    return found.isEmpty() ? QStringList{swayOwnBackground} : found;
}

bool SwayWallpaper::remove() const
{
    const std::optional<QStringList> backgrounds = usersBackgrounds();
    if (!backgrounds)
        return false;
    // An output given a bitmap of its own keeps it through a line for all outputs; sway's own plain
    // background first takes every picture of Pellavo's away, then the configuration's own lines run.
    if (!run(QStringLiteral("putting back the configuration's background"), {swayOwnBackground}))
        return false;
    for (const QString &command : *backgrounds)
        if (command != swayOwnBackground
            && !run(QStringLiteral("putting back the configuration's background"), {command}))
            return false;
    if (!QFileInfo::exists(snippetPath()))
        return true;
    return writeWhole(snippetPath(), QByteArrayLiteral("# Pellavo shows no wallpaper: the background of the "
                                                       "configuration is in force.\n"));
}

std::optional<QString> SwayWallpaper::configFile() const
{
    // Sway reads the first of these that exists.
    const QStringList candidates{m_home + QStringLiteral("/.sway/config"),
                                 m_configHome + QStringLiteral("/sway/config"), m_home + QStringLiteral("/.i3/config"),
                                 m_configHome + QStringLiteral("/i3/config")};
    // The order decides: a later candidate is not considered once an earlier one exists. No value
    // means that the user has no configuration of their own.
    for (const QString &candidate : candidates)
        if (QFileInfo(candidate).isFile())
            return candidate;
    return std::nullopt;
}

// Writes the snippet first and the include line second, so the configuration does not come to name
// a file that is not there yet. Later calls usually change the snippet alone.
bool SwayWallpaper::keepForLogin(const QString &line) const
{
    const QString step = QStringLiteral("keeping the wallpaper for the next login");
    // An empty folder would turn the snippet's path into /sway/pellavo-wallpaper.conf at the root
    // of the file system.
    if (m_configHome.isEmpty())
        return desktopFailure(desktopName, step, QStringLiteral("no configuration folder"));
    // The path is written unquoted into the include line, so it has to meet the same rule as the
    // picture's.
    if (!isPlainSwayWord(snippetPath()))
        return desktopFailure(desktopName, step,
                              snippetPath() + QStringLiteral(": sway would expand this path like a shell"));
    if (!QDir().mkpath(m_configHome + QStringLiteral("/sway")))
        return desktopFailure(desktopName, step, m_configHome + QStringLiteral("/sway: the folder cannot be made"));
    if (!writeWhole(snippetPath(),
                    QByteArrayLiteral("# The wallpaper Pellavo set last.\n") + line.toUtf8() + QByteArrayLiteral("\n")))
        return false;

    // An i3 configuration is left alone since i3 does not know the output command.
    const QString swayConfig = m_configHome + QStringLiteral("/sway/config");
    QString config = configFile().value_or(QString());
    const QByteArray include = QByteArrayLiteral("include ") + snippetPath().toUtf8();
    QByteArray content;
    if (config.isEmpty()) {
        // Without a configuration of their own users run the system's; it stays in force.
        config = swayConfig;
        // A new user configuration hides the system's, so that one is included, and ahead of the
        // wallpaper's line. Where it is absent the new file starts empty.
        if (QFileInfo(QStringLiteral("/etc/sway/config")).isFile())
            content = QByteArrayLiteral("include /etc/sway/config\n");
    } else {
        // By now the snippet is written, so the message can tell the user which file to include.
        if (config.contains(QStringLiteral("/i3/")) || config.contains(QStringLiteral("/.i3/")))
            return desktopFailure(desktopName, step,
                                  config
                                      + QStringLiteral(" is shared with i3, which does not know sway's output "
                                                       "command; include ")
                                      + snippetPath() + QStringLiteral(" from a configuration of sway's own"));
        QFile file(config);
        if (!file.open(QIODevice::ReadOnly))
            return desktopFailure(desktopName, step, config + QStringLiteral(": ") + file.errorString());
        content = file.readAll();
        // readAll() returns what it got even when reading broke off. Without this check a partial
        // configuration would be written back over the full one.
        if (file.error() != QFileDevice::NoError)
            return desktopFailure(desktopName, step, config + QStringLiteral(": ") + file.errorString());
        // Whole lines are compared after trimming, so an indented include counts and a commented
        // one does not. Finding it ends the call, which keeps the file from growing with each
        // wallpaper.
        const QList<QByteArray> lines = content.split('\n');
        for (const QByteArray &existing : lines)
            if (existing.trimmed() == include)
                return true;
        // Without a final newline, the added comment would be glued to the user's last line.
        if (!content.isEmpty() && !content.endsWith('\n'))
            content += '\n';
        // A configuration kept as a link into a dotfiles folder is written where the link points.
        const QString target = QFileInfo(config).canonicalFilePath();
        if (!target.isEmpty())
            config = target;
    }
    // The include goes at the end, so sway reads the wallpaper after the backgrounds the
    // configuration sets itself.
    content += QByteArrayLiteral("# Keeps the wallpaper set by Pellavo after login.\n") + include + '\n';
    return writeWhole(config, content);
}
