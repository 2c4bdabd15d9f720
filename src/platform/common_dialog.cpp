/*
 * Keeps a dialog's settings and last answers in plain fields and hands the showing to a
 * DialogService. Each Show method builds its request from the fields, takes an optional answer and
 * writes it back only if there is one, so a later dialog opens from what was confirmed before.
 */
#include "platform/common_dialog.h"

#include "platform/dialog_service.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

// The service is held by reference and must outlive this object.
CommonDialog::CommonDialog(DialogService &service, QWidget *parentWindow, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_parentWindow(parentWindow)
{
}

QString CommonDialog::qtFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList rows;
    // Descriptions and patterns go in pairs, so a last description without patterns is dropped.
    // "Pictures|*.jpg;*.*" becomes "Pictures (*.[jJ][pP][gG] *)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (QString pattern : parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            pattern = pattern.trimmed();
            // "*.*" means every file; on POSIX it would demand a dot in the name.
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
            // Letter classes make the pattern match PHOTO.JPG as well as photo.jpg in every dialog.
            QString folded;
            for (QChar c : pattern) {
                // Characters without two cases, such as the 2 in jp2, are copied as they are.
                if (c.isLetter() && c.toLower() != c.toUpper())
                    folded += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
                else
                    folded += c;
            }
            patterns << folded;
        }
        rows << parts.at(i) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return rows.join(QStringLiteral(";;"));
}

QString CommonDialog::picturesFolder()
{
    // Qt reads the desktop's user-dirs.dirs and falls back to ~/Pictures, which need not exist.
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

QString CommonDialog::startFolder() const
{
    // The last file's folder goes before InitDir: /tmp/a.bmp opens /tmp.
    if (!FileName.isEmpty())
        return QFileInfo(FileName).absolutePath();
    return InitDir.isEmpty() ? QDir::rootPath() : InitDir;
}

void CommonDialog::ShowOpen()
{
    const auto chosen = m_service.openFile(m_parentWindow, {DialogTitle, startFolder(), qtFilter(Filter), {}});
    if (chosen)
        FileName = *chosen;
}

void CommonDialog::ShowSave()
{
    // DefaultExt may carry its dot, but the service gets the suffix without it: ".bmp" becomes
    // "bmp".
    QString suffix = DefaultExt;
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    const auto chosen = m_service.saveFile(m_parentWindow, {DialogTitle, startFolder(), qtFilter(Filter), suffix});
    if (chosen)
        FileName = *chosen;
}

bool CommonDialog::ShowColor()
{
    const auto chosen = m_service.chooseColor(m_parentWindow, toQColor(Color));
    if (chosen)
        Color = colorValue(chosen->red(), chosen->green(), chosen->blue());
    return chosen.has_value();
}
