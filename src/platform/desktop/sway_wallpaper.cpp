#include "platform/desktop/sway_wallpaper.h"

#include "platform/desktop/fresh_name.h"
#include "platform/desktop/run_program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <utility>

namespace {

const QString plainBackground = QStringLiteral("#000000");

bool writeWhole(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

bool isPlainSwayWord(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool plain = u >= 0x80 || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
                           || u == u'/' || u == u'.' || u == u'_' || u == u'-' || u == u'+' || u == u'@';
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

QString SwayWallpaper::snippetPath() const { return m_configHome + QStringLiteral("/sway/pellavo-wallpaper.conf"); }

bool SwayWallpaper::set(const QString &path)
{
    // swaybg is started again for every command, but a new name also keeps caches honest.
    FreshName shown(path);
    QStringList background;
    if (path.isEmpty()) {
        background = {plainBackground, QStringLiteral("solid_color")};
    } else {
        if (!isPlainSwayWord(shown.path()))
            return false;
        background = {shown.path(), QStringLiteral("fit")};
    }
    const QStringList command =
        QStringList{QStringLiteral("output"), QStringLiteral("*"), QStringLiteral("bg")} + background;
    if (!runProgram(m_program, command) || !keepForLogin(command.join(u' ')))
        return false;
    shown.keep();
    return true;
}

bool SwayWallpaper::keepForLogin(const QString &line) const
{
    if (m_configHome.isEmpty() || !isPlainSwayWord(snippetPath()))
        return false;
    if (!QDir().mkpath(m_configHome + QStringLiteral("/sway")))
        return false;
    if (!writeWhole(snippetPath(),
                    QByteArrayLiteral("# The wallpaper Pellavo set last.\n") + line.toUtf8() + QByteArrayLiteral("\n")))
        return false;

    // Sway reads the first of these that exists; an i3 configuration is left alone since i3 does not
    // know the output command.
    const QString swayConfig = m_configHome + QStringLiteral("/sway/config");
    const QStringList candidates{m_home + QStringLiteral("/.sway/config"), swayConfig,
                                 m_home + QStringLiteral("/.i3/config"), m_configHome + QStringLiteral("/i3/config")};
    QString config;
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isFile()) {
            config = candidate;
            break;
        }
    }
    const QByteArray include = QByteArrayLiteral("include ") + snippetPath().toUtf8();
    QByteArray content;
    if (config.isEmpty()) {
        // Without a configuration of their own users run the system's; it stays in force.
        config = swayConfig;
        if (QFileInfo(QStringLiteral("/etc/sway/config")).isFile())
            content = QByteArrayLiteral("include /etc/sway/config\n");
    } else {
        if (config.contains(QStringLiteral("/i3/")) || config.contains(QStringLiteral("/.i3/")))
            return false;
        QFile file(config);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        content = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return false;
        const QList<QByteArray> lines = content.split('\n');
        for (const QByteArray &existing : lines)
            if (existing.trimmed() == include)
                return true;
        if (!content.isEmpty() && !content.endsWith('\n'))
            content += '\n';
        // A configuration kept as a link into a dotfiles folder is written where the link points.
        const QString target = QFileInfo(config).canonicalFilePath();
        if (!target.isEmpty())
            config = target;
    }
    content += QByteArrayLiteral("# Keeps the wallpaper set by Pellavo after login.\n") + include + '\n';
    return writeWhole(config, content);
}
