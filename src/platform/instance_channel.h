#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QSocketNotifier;

// One running program per key, reached through a local socket of the user's own: the first start
// listens on it, a later one with the same key hands its command-line words over and ends, as
// GApplication does for desktop programs.
//
// The socket lies in a folder of the program's own, mode 0700, in the user's runtime folder
// ($XDG_RUNTIME_DIR, or the one Qt makes in /tmp when that is not set). A folder that is not ours
// alone, or a peer that is another user, is never trusted: the program then runs on alone.
//
// The listening socket outlives whatever its peers do: a failed accept (no file descriptor left)
// waits and tries again, at most MaxPeers are served at once, and a peer that sends no whole
// message soon is dropped.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    // The key names what the instances share; only its hash appears in the socket's name.
    explicit InstanceChannel(const QString &key, QObject *parent = nullptr);
    ~InstanceChannel() override;

    enum class Role {
        First,      // no instance ran: this one listens now
        HandedOver, // a running instance took the words: this start is done
        Alone,      // no socket could be had safely: this one runs on its own
    };
    Role claim(const QStringList &words);

    // Where the socket lies; empty when the folder could not be had safely.
    QString socketPath() const { return m_socketPath; }

    // A message is the length of what follows, then each word as its length and its UTF-8 bytes;
    // lengths are 32 bits, most significant byte first.
    static constexpr qint64 MaxMessageBytes = 8 << 20;
    static QByteArray encode(const QStringList &words);
    // The words of a whole message; nullopt when it is malformed: a length that does not fit, text
    // that is no UTF-8 or holds a NUL (no command line can), anything after the last word, or more
    // than MaxMessageBytes.
    static std::optional<QStringList> decode(const QByteArray &message);

    // Peers served at once; later ones wait in the socket's backlog.
    static constexpr int MaxPeers = 64;

Q_SIGNALS:
    // The words of a later start, which has been told they arrived.
    void wordsArrived(const QStringList &words);

private:
    bool listen();
    void takeConnections();
    void serve(int descriptor);
    void peerGone();

    QString m_socketPath;
    QString m_lockPath;
    int m_listening = -1;
    QSocketNotifier *m_notifier = nullptr;
    int m_peers = 0;
};
