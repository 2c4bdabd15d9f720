#include "main/form1.h"

#include "main/settings_file.h"

#include <QCloseEvent>

void Form1::Form_unload()
{
    // A window that never ran its start-up has no settings file to write.
    if (!inifile.isEmpty())
        writeSettingsFile(inifile, formatSettings(m_history.entries(), curfile, settingsState()));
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

SettingsState Form1::settingsState() const { return {r, g, b, xx, yy}; }
