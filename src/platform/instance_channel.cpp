#include "platform/instance_channel.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int ConnectTimeoutMs = 1000;
// The running instance answers from its event loop, which a long composition can hold up.
constexpr int AnswerTimeoutMs = 10000;
// A peer that sends no whole message in this time is dropped.
constexpr int IdleTimeoutMs = 5000;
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

InstanceChannel::~InstanceChannel() = default;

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
        if (decoder.hasError())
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
    QLocalServer::removeServer(m_socketPath);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_socketPath)) {
        qWarning("pellavo: cannot listen at %s: %s", qPrintable(m_socketPath), qPrintable(m_server.errorString()));
        return Role::Alone;
    }
    connect(&m_server, &QLocalServer::newConnection, this, &InstanceChannel::takeConnection);
    return Role::First;
}

void InstanceChannel::takeConnection()
{
    while (QLocalSocket *peer = m_server.nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        // A malformed message or a stranger is dropped without a word.
        const auto drop = [peer] {
            peer->abort();
            peer->deleteLater();
        };
        if (!peerIsThisUser(peer->socketDescriptor())) {
            drop();
            continue;
        }
        QTimer::singleShot(IdleTimeoutMs, peer, drop);
        auto received = std::make_shared<QByteArray>();
        connect(peer, &QLocalSocket::readyRead, this, [this, peer, received, drop] {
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
            peer->write(&Taken, 1);
            peer->flush();
            peer->disconnectFromServer();
            Q_EMIT wordsArrived(*words);
        });
    }
}
