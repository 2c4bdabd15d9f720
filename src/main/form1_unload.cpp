#include "main/form1.h"

#include "state/settings_file.h"

#include <QCloseEvent>

void Form1::Form_unload()
{
    saveSettings();
    if (frmOptionsWindow)
        frmOptionsWindow->close();
    if (Form2Window)
        Form2Window->close();
}

void Form1::closeEvent(QCloseEvent *event)
{
    Form_unload();
    event->accept();
}

void Form1::saveSettings()
{
    // A window that never ran its start-up has no settings file to write.
    if (inifile.isEmpty())
        return;
    QString why;
    if (m_settingsDamaged) {
        // What could not be read is not thrown away: without a copy kept aside it stays as it is,
        // and this run's settings are what is lost.
        if (!keepDamagedSettingsFile(inifile, &why)) {
            qWarning("pellavo: the settings file %s is not replaced, since it could not be read and cannot be kept "
                     "as %s: %s",
                     qPrintable(inifile), qPrintable(damagedSettingsPath(inifile)), qPrintable(why));
            return;
        }
        m_settingsDamaged = false;
    }
    if (!writeSettingsFile(inifile, formatSettings(m_history.entries(), m_state), &why))
        qWarning("pellavo: cannot write the settings file %s: %s", qPrintable(inifile), qPrintable(why));
}
