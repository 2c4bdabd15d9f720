#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGHUP, with which a session ends (a logout, a closed terminal), and SIGINT and
// SIGQUIT (Ctrl+C, Ctrl+\ in a terminal), delivered as a Qt signal from the event loop. The handler
// only writes the signal's number to a socket that the loop watches, the one kind of thing a signal
// handler may safely do. Each handler runs once: a second such signal ends the program at once, as
// if nothing were installed.
//
// One object at a time; while it lives, it owns those signals' handling.
class SessionSignals : public QObject {
    Q_OBJECT
public:
    explicit SessionSignals(QObject *parent = nullptr);
    // Gives the signals back their default handling.
    ~SessionSignals() override;

    // False when the socket or the handlers could not be set up; the signals then end the program.
    bool isActive() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void received(int signalNumber);

private:
    void readSignals();

    QSocketNotifier *m_notifier = nullptr;
};
