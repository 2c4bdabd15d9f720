#include "main/form1.h"

#include "options/frm_options.h"

#include <QAction>

void Form1::connectOptionsHandlers()
{
    // The dialog reads the state that the picture being decoded is about to change.
    connect(IDM_SET, &QAction::triggered, this, [this] { whenLoaded([this] { IDM_SET_Click(); }, false); });
}

void Form1::IDM_SET_Click()
{
    // One dialog at a time: an open one is only brought forward, keeping what the user entered.
    if (frmOptionsWindow && !frmOptionsWindow->isHidden()) {
        // A minimised dialog (by its owner's minimise, or by "show desktop") comes back as well.
        frmOptionsWindow->setWindowState(frmOptionsWindow->windowState() & ~Qt::WindowMinimized);
        frmOptionsWindow->raise();
        frmOptionsWindow->activateWindow();
        return;
    }
    auto *dialog = new frmOptions(*this, m_platform);
    frmOptionsWindow = dialog;
    // The dialog has no owner, yet it works on this window's state and must not outlive it.
    connect(this, &QObject::destroyed, dialog, [dialog] { delete dialog; });
    dialog->Form_Load();
    dialog->show();
}
