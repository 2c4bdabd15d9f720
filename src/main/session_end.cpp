#include "main/session_end.h"

#include "main/form1.h"

#include <QApplication>
#include <QSessionManager>

#include <cstdlib>

namespace {

// The window whose settings an exit() must not lose; set only while the event loop runs it.
Form1 *openWindow = nullptr;

void writeOnExit()
{
    if (openWindow)
        openWindow->saveSettings();
}

} // namespace

SessionEnd::SessionEnd(Form1 &form)
    : m_form(form)
{
    connect(&m_signals, &SessionSignals::received, this, [this] {
        m_form.close();
        QCoreApplication::quit();
    });
    // The session manager may still cancel the logout; the window then stays and saves again when
    // it is closed.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { m_form.saveSettings(); });
    // Anything else that ends the loop with the window open saves as closing it would.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (m_form.isVisible())
            m_form.close();
    });
    static const bool registered = std::atexit(writeOnExit) == 0;
    if (registered)
        openWindow = &form;
}

SessionEnd::~SessionEnd() { openWindow = nullptr; }
