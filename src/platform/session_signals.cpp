#include "platform/session_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A logout's SIGTERM, a closed terminal's SIGHUP, and Ctrl+C and Ctrl+\ in the terminal that
// started the program: each would end it without its settings.
constexpr int Handled[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// The two ends of the socket pair: the handler writes, the event loop reads.
int writeEnd = -1;
int readEnd = -1;

void onSignal(int signalNumber)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const char byte = char(signalNumber);
    // Nothing to do when the socket is full: the loop has signals enough to read.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = savedErrno;
}

} // namespace

SessionSignals::SessionSignals(QObject *parent)
    : QObject(parent)
{
    int ends[2];
    if (writeEnd >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0)
        return;
    readEnd = ends[0];
    writeEnd = ends[1];
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // After its first delivery a signal gets its default action back, so sending it again ends a
    // program whose loop hangs.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int signalNumber : Handled)
        ::sigaction(signalNumber, &action, nullptr);
    m_notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SessionSignals::readSignals);
}

SessionSignals::~SessionSignals()
{
    if (!m_notifier)
        return;
    // The handlers go before the ends close, or a late signal would write to a closed descriptor.
    for (int signalNumber : Handled)
        std::signal(signalNumber, SIG_DFL);
    delete m_notifier;
    ::close(readEnd);
    ::close(writeEnd);
    readEnd = writeEnd = -1;
}

void SessionSignals::readSignals()
{
    char bytes[16];
    ssize_t got;
    while ((got = ::read(readEnd, bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < got; ++i)
            Q_EMIT received(int(bytes[i]));
}
