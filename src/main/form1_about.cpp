#include "main/form1.h"

#include "about/frm_about.h"
#include "about/help_file.h"
#include "platform/help_viewer.h"

#include <QAction>
#include <QWindow>

void Form1::connectAboutHandlers()
{
    connect(IDM_TOPIC, &QAction::triggered, this, &Form1::IDM_TOPIC_Click);
    connect(IDM_ABOUT, &QAction::triggered, this, &Form1::IDM_ABOUT_Click);
}

void Form1::IDM_TOPIC_Click()
{
    if (!m_platform.help)
        return;
    m_platform.help->showTopics(
        helpFilePath(m_platform.programFolder, m_platform.installedDataFolder, *m_platform.fileSystem));
}

void Form1::IDM_ABOUT_Click()
{
    // No owner: the box is application-modal, so the main window takes no input while it is open.
    frmAbout box(nullptr, *m_platform.module1);
    box.Form_Load();
    // Marked as belonging to the main window, so the desktop keeps it above that window and off the taskbar.
    box.winId();
    if (QWindow *handle = box.windowHandle())
        handle->setTransientParent(windowHandle());
    box.exec();
}
