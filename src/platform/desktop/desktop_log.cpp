#include "platform/desktop/desktop_log.h"

Q_LOGGING_CATEGORY(desktopLog, "pellavo.desktop", QtWarningMsg)

bool desktopFailure(const QString &desktop, const QString &step, const QString &reason)
{
    // One line whatever the reason holds: a program's error output may span several.
    QString text = desktop + QStringLiteral(": ") + step + QStringLiteral(": ") + reason.trimmed();
    text.replace(u'\n', QStringLiteral(" / "));
    text.remove(u'\r');
    qCWarning(desktopLog).noquote() << text;
    return false;
}
