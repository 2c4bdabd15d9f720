#include "about/qt_help_viewer.h"

#include "platform/qt_translations.h"
#include "about/help_window.h"

#include <QCoreApplication>

QtHelpViewer::~QtHelpViewer()
{
    if (QCoreApplication::instance())
        delete m_window;
}

HelpWindow *QtHelpViewer::window() const { return m_window.data(); }

void QtHelpViewer::showTopics(const QString &helpFile)
{
    if (!m_window) {
        // Qt's texts of the help widgets (the search button, the hit count) in Japanese too.
        loadQtHelpTranslations();
        m_window = new HelpWindow;
        // The viewer lives for the whole run, but its window must go before the application does.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, m_window,
                         [window = m_window.data()] { delete window; });
    }
    // A file that was missing or unreadable last time may be there now.
    if (m_window->helpFile() != helpFile || !m_window->isOpen())
        m_window->openFile(helpFile);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}
