#include "platform/instance_channel.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int ConnectTimeoutMs = 1000;
// The running instance answers from its event loop, which a long composition can hold up.
constexpr int AnswerTimeoutMs = 10000;
// A peer that sends no whole message in this time is dropped; a later start sends its words at once.
constexpr int IdleTimeoutMs = 1000;
// How long accepting rests when the process has no file descriptor left for a peer.
constexpr int AcceptRetryMs = 100;
// How long a start waits for another one that is claiming the socket at the same moment.
constexpr int LockTimeoutMs = 15000;
constexpr char Taken = 'T';

// The program's own folder in the runtime folder: a folder, not a link, the user's, closed to others.
QString privateFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    QString folder = runtime + QStringLiteral("/pellavo");
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & 077) != 0) {
        qWarning("pellavo: %s is not a folder of this user's alone; a second start opens a second window",
                 native.constData());
        return {};
    }
    return folder;
}

// The socket is outside input: whoever is at the other end must be this user.
bool peerIsThisUser(qintptr descriptor)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    return ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0
           && length == sizeof credentials && credentials.uid == ::geteuid();
}

// An exclusive lock on a file beside the socket while a start looks for a running instance and
// takes the socket itself, so that two starts at once cannot both become the first.
class ClaimLock {
public:
    explicit ClaimLock(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        for (int waited = 0; m_fd >= 0 && !m_held && waited < LockTimeoutMs; waited += 20) {
            m_held = ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
            if (!m_held)
                QThread::msleep(20);
        }
    }
    ~ClaimLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ClaimLock(const ClaimLock &) = delete;
    ClaimLock &operator=(const ClaimLock &) = delete;
    bool isHeld() const { return m_held; }

private:
    int m_fd;
    bool m_held = false;
};

// Every peer takes a file descriptor; a program that has only the usual 1024 runs out of them when
// many connect at once, and then can open no picture nor write its settings.
void raiseFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

void append32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

quint32 read32(const QByteArray &in, qsizetype at) { return qFromBigEndian<quint32>(in.constData() + at); }

} // namespace

InstanceChannel::InstanceChannel(const QString &key, QObject *parent)
    : QObject(parent)
{
    const QString folder = privateFolder();
    if (folder.isEmpty())
        return;
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
    m_socketPath = folder + QLatin1Char('/') + name;
    m_lockPath = m_socketPath + QStringLiteral(".lock");
}

InstanceChannel::~InstanceChannel()
{
    if (m_listening < 0)
        return;
    delete m_notifier;
    m_notifier = nullptr;
    ::close(m_listening);
    ::unlink(QFile::encodeName(m_socketPath).constData());
}

QByteArray InstanceChannel::encode(const QStringList &words)
{
    QByteArray body;
    for (const QString &word : words) {
        const QByteArray bytes = word.toUtf8();
        append32(body, quint32(bytes.size()));
        body += bytes;
    }
    QByteArray message;
    append32(message, quint32(body.size()));
    return message + body;
}

std::optional<QStringList> InstanceChannel::decode(const QByteArray &message)
{
    if (message.size() < 4 || message.size() > MaxMessageBytes || read32(message, 0) != quint64(message.size()) - 4)
        return std::nullopt;
    QStringList words;
    qsizetype at = 4;
    while (at < message.size()) {
        if (message.size() - at < 4)
            return std::nullopt;
        const quint32 length = read32(message, at);
        at += 4;
        if (length > quint64(message.size() - at))
            return std::nullopt;
        // A byte-order mark that begins a word is part of it.
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QString word = decoder.decode(QByteArrayView(message).sliced(at, length));
        if (decoder.hasError() || word.contains(QChar(0)))
            return std::nullopt;
        words << std::move(word);
        at += length;
    }
    return words;
}

InstanceChannel::Role InstanceChannel::claim(const QStringList &words)
{
    if (m_socketPath.isEmpty())
        return Role::Alone;
    const ClaimLock lock(m_lockPath);
    if (!lock.isHeld())
        return Role::Alone;
    {
        QLocalSocket socket;
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(ConnectTimeoutMs)) {
            if (!peerIsThisUser(socket.socketDescriptor())) {
                qWarning("pellavo: the program listening at %s is another user's", qPrintable(m_socketPath));
                return Role::Alone;
            }
            socket.write(encode(words));
            char answer = 0;
            if (socket.waitForBytesWritten(AnswerTimeoutMs) && socket.waitForReadyRead(AnswerTimeoutMs)
                && socket.read(&answer, 1) == 1 && answer == Taken)
                return Role::HandedOver;
            qWarning("pellavo: the window already open did not take the files; this start opens another");
            return Role::Alone;
        }
        // Only a socket that nobody listens at is taken over: one left by a program that was killed.
        if (socket.error() != QLocalSocket::ServerNotFoundError
            && socket.error() != QLocalSocket::ConnectionRefusedError) {
            qWarning("pellavo: cannot reach the window already open: %s", qPrintable(socket.errorString()));
            return Role::Alone;
        }
    }
    raiseFileLimit();
    if (!listen())
        return Role::Alone;
    return Role::First;
}

// Listens at the socket path with a socket of its own rather than QLocalServer's, which closes
// itself and deletes the socket file when an accept fails, as it does when no file descriptor is
// left: every later start would then open a window of its own.
bool InstanceChannel::listen()
{
    const QByteArray native = QFile::encodeName(m_socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (native.size() >= qsizetype(sizeof address.sun_path)) {
        qWarning("pellavo: the socket path %s is too long", native.constData());
        return false;
    }
    qstrncpy(address.sun_path, native.constData(), sizeof address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ::unlink(native.constData());
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::chmod(native.constData(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        qWarning("pellavo: cannot listen at %s: %s", native.constData(), qPrintable(qt_error_string(errno)));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    m_listening = fd;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InstanceChannel::takeConnections);
    return true;
}

void InstanceChannel::takeConnections()
{
    while (m_peers < MaxPeers) {
        const int fd = ::accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            serve(fd);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            // No descriptor or memory for the peer now: it waits in the backlog while others end.
            m_notifier->setEnabled(false);
            QTimer::singleShot(AcceptRetryMs, this, [this] {
                if (m_peers < MaxPeers)
                    m_notifier->setEnabled(true);
            });
        }
        return;
    }
    // Enough peers at once; the next one is taken when one of these ends.
    m_notifier->setEnabled(false);
}

void InstanceChannel::peerGone()
{
    if (--m_peers < MaxPeers && m_notifier && !m_notifier->isEnabled())
        m_notifier->setEnabled(true);
}

void InstanceChannel::serve(int descriptor)
{
    // A stranger is dropped without a word.
    if (!peerIsThisUser(descriptor)) {
        ::close(descriptor);
        return;
    }
    auto *peer = new QLocalSocket(this);
    if (!peer->setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        delete peer;
        return;
    }
    ++m_peers;
    connect(peer, &QObject::destroyed, this, &InstanceChannel::peerGone);
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    // A malformed message is dropped without a word too.
    const auto drop = [peer] {
        peer->abort();
        peer->deleteLater();
    };
    auto received = std::make_shared<QByteArray>();
    auto answered = std::make_shared<bool>(false);
    const auto take = [this, peer, received, answered, drop] {
        if (*answered)
            return;
        *received += peer->readAll();
        if (received->size() < 4)
            return;
        const quint64 size = quint64(read32(*received, 0)) + 4;
        if (size > quint64(MaxMessageBytes) || quint64(received->size()) > size) {
            drop();
            return;
        }
        if (quint64(received->size()) < size)
            return;
        const std::optional<QStringList> words = decode(*received);
        received->clear();
        if (!words) {
            drop();
            return;
        }
        *answered = true;
        peer->write(&Taken, 1);
        peer->flush();
        peer->disconnectFromServer();
        Q_EMIT wordsArrived(*words);
    };
    connect(peer, &QLocalSocket::readyRead, this, take);
    // What arrived while the event loop was busy counts before the peer is found idle.
    QTimer::singleShot(IdleTimeoutMs, peer, [take, drop, answered] {
        take();
        if (!*answered)
            drop();
    });
}
