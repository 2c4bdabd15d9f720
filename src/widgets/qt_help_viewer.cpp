#include "widgets/qt_help_viewer.h"

#include "widgets/help_window.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// Qt's own texts of the help widgets (the search button, the hit count) in Japanese, like the rest of the
// window. Only the help module's catalogue is loaded, so no other window changes language.
void loadHelpTranslation()
{
    static bool loaded = false;
    if (loaded || !QCoreApplication::instance())
        return;
    loaded = true;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qt_help_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace

QtHelpViewer::~QtHelpViewer()
{
    if (QCoreApplication::instance())
        delete m_window;
}

HelpWindow *QtHelpViewer::window() const { return m_window.data(); }

void QtHelpViewer::showTopics(const QString &helpFile)
{
    if (!m_window) {
        loadHelpTranslation();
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
