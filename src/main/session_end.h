#pragma once

#include "platform/session_signals.h"

#include <QObject>

class Form1;

// Keeps the settings of a run when the session ends without the window being closed. SIGTERM,
// SIGHUP, SIGINT and SIGQUIT (a logout, a closed terminal, Ctrl+C or Ctrl+\) close the window as its close box does and end the program;
// the session manager's request to save before a logout writes the settings file; and should the
// program end by exit() with the window still open, which is what Qt does when the X display goes
// away, the file is written on the way out.
class SessionEnd : public QObject {
    Q_OBJECT
public:
    explicit SessionEnd(Form1 &form);
    // From here on the window is closed or going: nothing is left to write at exit.
    ~SessionEnd() override;

private:
    Form1 &m_form;
    SessionSignals m_signals;
};
