/*
 * Creates and removes the desktop entry that runs the given program at login with the variable and
 * arguments RestoreMode supplies. The command goes through two layers: each word is quoted for the
 * Exec line, then the joined line is escaped as a desktop file string. Writing and removing build
 * the path from the same file name, so a new entry replaces the earlier one and removal finds it.
 * Failures of either go through desktopFailure(), whose result is returned.
 */
#include "platform/desktop/autostart_entry.h"

#include "platform/desktop/desktop_log.h"
#include "platform/desktop/restore_mode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Characters that make a word need quotes on an Exec line.
bool isReserved(QChar c)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

// Quotes one word for the Exec line: "a b" gains quotes, while "100%" becomes "100%%" without
// them. An empty word becomes a pair of quotes, so that it still counts as an argument.
QString quotedWord(const QString &word)
{
    QString text;
    bool quote = word.isEmpty();
    for (const QChar c : word) {
        if (isReserved(c) || c == u'=')
            quote = true;
        // Inside quotes these four keep a backslash before them.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            text += u'\\';
        // A lone "%" would start a field code.
        if (c == u'%')
            text += u'%';
        text += c;
    }
    return quote ? u'"' + text + u'"' : text;
}

// The escapes of a desktop file's string value, applied over the Exec quoting.
QString escapedValue(const QString &value)
{
    // One pass over the input, so the backslashes added here are not escaped again.
    QString text;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\':
            text += QStringLiteral("\\\\");
            break;
        case u'\n':
            text += QStringLiteral("\\n");
            break;
        case u'\t':
            text += QStringLiteral("\\t");
            break;
        case u'\r':
            text += QStringLiteral("\\r");
            break;
        default:
            text += c;
        }
    }
    return text;
}

} // namespace

namespace AutostartEntry {

QString fileName() { return QStringLiteral("pellavo-wallpaper.desktop"); }

QString execLine(const QStringList &words)
{
    QStringList quoted;
    for (const QString &word : words)
        quoted << quotedWord(word);
    // The order matters, because a reader undoes the string escapes first and the quoting second.
    // The word a$b becomes "a\$b" with its quotes, and then "a\\$b" in the file.
    return escapedValue(quoted.join(u' '));
}

QByteArray content(const QString &program, const QString &bitmap, const QColor &fill)
{
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Pellavo wallpaper\n"
                                  "Comment=Puts back the desktop wallpaper set with Pellavo\n"
                                  "Exec=%1\n"
                                  "NoDisplay=true\n"
                                  "Terminal=false\n"
                                  "X-GNOME-Autostart-enabled=true\n");
    // env sets the variable without a shell; its word needs no quoting.
    const QString exec = QStringLiteral("env ") + RestoreMode::variable() + u'=' + RestoreMode::value() + u' '
                         + execLine(QStringList{program} + RestoreMode::arguments(bitmap, fill));
    // The command goes in with a single arg() call, so a "%1" inside a path is not taken for a
    // placeholder.
    return text.arg(exec).toUtf8();
}

bool write(const QString &folder, const QString &program, const QString &bitmap, const QColor &fill)
{
    const QString desktop = QStringLiteral("X11 root window");
    const QString step = QStringLiteral("writing the login entry");
    // An empty path would make QDir mean the working directory, so it is refused before anything
    // is created.
    if (folder.isEmpty())
        return desktopFailure(desktop, step, QStringLiteral("no autostart folder"));
    if (!QDir().mkpath(folder))
        return desktopFailure(desktop, step, folder + QStringLiteral(": the folder cannot be made"));
    QSaveFile file(QDir(folder).filePath(fileName()));
    const QByteArray data = content(program, bitmap, fill);
    // QSaveFile writes to a temporary file and puts it in place on commit(), so an earlier entry
    // stays whole if opening, writing or committing fails.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        const QString reason = file.fileName() + QStringLiteral(": ") + file.errorString();
        file.cancelWriting();
        return desktopFailure(desktop, step, reason);
    }
    return true;
}

bool remove(const QString &folder)
{
    // write() refuses an empty folder, so there is no entry to remove and this counts as success.
    if (folder.isEmpty())
        return true;
    const QString path = QDir(folder).filePath(fileName());
    // exists() follows links and reports false for one whose target is gone. The second test
    // catches such a link, so that it is removed as well.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return true;
    QFile entry(path);
    if (entry.remove())
        return true;
    return desktopFailure(QStringLiteral("X11 root window"), QStringLiteral("removing the login entry"),
                          path + QStringLiteral(": ") + entry.errorString());
}

} // namespace AutostartEntry
