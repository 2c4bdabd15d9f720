#include "platform/instance_channel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstdio>
#include <future>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Lengths in a message are four bytes, highest first; the cases use this to build messages that
// encode would not produce.
QByteArray be32(quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 4);
}

// A runtime folder of the test's own, so that the sockets are the test's alone.
class RuntimeFolder {
public:
    // The old value is read before it is replaced, so the destructor can put it back. Declare it
    // before the channels of a case: they are then destroyed first, while their folder still
    // exists.
    RuntimeFolder()
        : m_previous(qgetenv("XDG_RUNTIME_DIR"))
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_folder.path()));
    }
    ~RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", m_previous); }
    QString path(const QString &name = QString()) const
    {
        return name.isEmpty() ? m_folder.path() : m_folder.filePath(name);
    }

private:
    QTemporaryDir m_folder;
    QByteArray m_previous;
};

// Runs a later start's claim on another thread, while this one's event loop lets the first answer.
InstanceChannel::Role claimFromAnotherStart(const QString &key, const QStringList &words)
{
    // The channel is built inside the thread, so it belongs there and does not need this thread's
    // event loop. Capturing by reference works because the function does not return before the
    // thread has ended.
    auto later = std::async(std::launch::async, [&] { return InstanceChannel(key).claim(words); });
    // Waiting zero seconds only polls. A blocking wait would stop the event loop that lets the
    // first channel answer, and both sides would hang. After 30 seconds qFatal ends the program,
    // since the destructor of a future from std::async would itself wait for the thread.
    if (!QTest::qWaitFor([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000))
        qFatal("the later start did not end");
    return later.get();
}

// Under UBSan the first check of a member call on a type reads the vtable through a pipe: with no
// descriptor left that read fails and is reported as an object of the wrong type. The checks are
// remembered, so the server makes the calls it serves peers with once, while descriptors remain.
void meetPeerTypes()
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return;
    auto *socket = new QLocalSocket;
    if (!socket->setSocketDescriptor(pair[0])) {
        ::close(pair[0]);
        ::close(pair[1]);
        delete socket;
        return;
    }
    socket->readAll();
    socket->write("", 1);
    socket->flush();
    socket->socketDescriptor();
    socket->disconnectFromServer();
    socket->abort();
    socket->deleteLater();
    ::close(pair[1]);
}

// The server side in a process of its own: claims the key in `runtime` under a descriptor limit
// (soft, hard; 0 leaves it) and as `uid` (0 stays), says "listening PATH" and "limit SOFT", then
// "words A|B" for each message that arrives, until it is killed.
int serve(const QStringList &arguments)
{
    const QString key = arguments.value(0), runtime = arguments.value(1);
    const rlim_t soft = arguments.value(2).toULong(), hard = arguments.value(3).toULong();
    const uid_t uid = arguments.value(4).toUInt();
    if (soft > 0) {
        const rlimit limit{soft, hard};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return 2;
    }
    if (uid != 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0))
        return 3;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    meetPeerTypes();
    InstanceChannel channel(key);
    if (channel.claim({}) != InstanceChannel::Role::First)
        return 4;
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    std::printf("listening %s\nlimit %llu\n", qPrintable(channel.socketPath()), (unsigned long long)limit.rlim_cur);
    std::fflush(stdout);
    QObject::connect(&channel, &InstanceChannel::wordsArrived, [](const QStringList &words) {
        std::printf("words %s\n", qPrintable(words.join(QLatin1Char('|'))));
        std::fflush(stdout);
    });
    return QCoreApplication::exec();
}

class Server {
public:
    Server(const QString &runtime, rlim_t soft, rlim_t hard, uid_t uid = 0)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--serve"), QStringLiteral("/p/Pellavo.ini"), runtime, QString::number(soft),
                         QString::number(hard), QString::number(uid)});
    }
    ~Server()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // The next line the server says that begins with `start`, without it; empty when none comes.
    QByteArray said(const QByteArray &start, int timeoutMs = 15000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                m_lines << line;
                if (line.startsWith(start + ' '))
                    return line.mid(start.size() + 1);
            }
            if (m_process.state() == QProcess::NotRunning)
                break;
            m_process.waitForReadyRead(100);
        }
        return QByteArray();
    }
    QByteArray output() const { return m_lines.join('\n'); }

private:
    QProcess m_process;
    QByteArrayList m_lines;
};

} // namespace

// The socket that joins later starts of the program to the first: its messages, the hand-over, and
// what it refuses.
class TestInstanceChannel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void messages_data();
    void messages();
    void malformedMessages_data();
    void malformedMessages();
    void laterStartHandsItsWordsOver();
    void otherKeysStayApart();
    void socketOfAKilledProgramIsTakenOver();
    void malformedMessageIsDropped();
    void folderNotTheUsersAlone_data();
    void folderNotTheUsersAlone();
    void wordHoldingNulNeverArrives();
    void strangerIsDropped();
    void outlivesRunningOutOfDescriptors();
    void descriptorLimitRaised();
};

void TestInstanceChannel::messages_data()
{
    QTest::addColumn<QStringList>("words");
    // An empty list must come back as a list without words, not as the nullopt that marks a
    // malformed message.
    QTest::newRow("none") << QStringList();
    QTest::newRow("one") << QStringList{QStringLiteral("/p/a.jpg")};
    QTest::newRow("empty and blank words") << QStringList{QString(), QStringLiteral("  "), QStringLiteral("\t")};
    QTest::newRow("Japanese, blanks, line breaks")
        << QStringList{QStringLiteral("/写真/夏 休み.jpg"), QStringLiteral("/a\nb.bmp"), QStringLiteral("ﾌｧｲﾙ")};
    // Some UTF-8 decoders swallow a leading byte-order mark, which would change the word.
    QTest::newRow("byte-order mark first") << QStringList{QStringLiteral("\uFEFF/p/a.jpg")};
}

void TestInstanceChannel::messages()
{
    QFETCH(QStringList, words);
    const QByteArray message = InstanceChannel::encode(words);
    QCOMPARE(InstanceChannel::decode(message), std::optional<QStringList>(words));
}

void TestInstanceChannel::malformedMessages_data()
{
    QTest::addColumn<QByteArray>("message");
    const QByteArray word = be32(3) + "abc";
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("shorter than its length") << be32(quint32(word.size()) + 1) + word;
    QTest::newRow("longer than its length") << be32(quint32(word.size())) + word + "x";
    QTest::newRow("a word longer than the message") << be32(7) + be32(9) + "abc";
    QTest::newRow("a word's length cut short") << be32(6) + word.left(2) + be32(1).left(2);
    QTest::newRow("no UTF-8") << be32(6) + be32(2) + "\xff\xfe";
    QTest::newRow("a word holding NUL") << be32(12) + be32(8) + QByteArray("/a\0b.jpg", 8);
    QTest::newRow("beyond the largest message")
        << be32(quint32(InstanceChannel::MaxMessageBytes)) + QByteArray(InstanceChannel::MaxMessageBytes, '\0');
}

void TestInstanceChannel::malformedMessages()
{
    QFETCH(QByteArray, message);
    QCOMPARE(InstanceChannel::decode(message), std::nullopt);
}

void TestInstanceChannel::laterStartHandsItsWordsOver()
{
    RuntimeFolder runtime;
    InstanceChannel first(QStringLiteral("/p/Pellavo.ini"));
    QCOMPARE(first.claim({QStringLiteral("/p/first.jpg")}), InstanceChannel::Role::First);
    QVERIFY(first.socketPath().startsWith(runtime.path(QStringLiteral("pellavo/"))));
    struct stat folder {};
    QVERIFY(::stat(QFile::encodeName(runtime.path(QStringLiteral("pellavo"))).constData(), &folder) == 0);
    // The mask removes the file type bits that st_mode also holds, leaving the permissions: the
    // user's alone.
    QCOMPARE(folder.st_mode & 0777, mode_t(0700));
    QSignalSpy arrived(&first, &InstanceChannel::wordsArrived);

    const QStringList words{QStringLiteral("/p/a.jpg"), QStringLiteral("/p/写真 b.jpg")};
    QCOMPARE(claimFromAnotherStart(QStringLiteral("/p/Pellavo.ini"), words), InstanceChannel::Role::HandedOver);
    QTRY_COMPARE(arrived.count(), 1);
    QCOMPARE(arrived.at(0).at(0).toStringList(), words);
    // And again: the first keeps listening.
    QCOMPARE(claimFromAnotherStart(QStringLiteral("/p/Pellavo.ini"), {}), InstanceChannel::Role::HandedOver);
    // A start without words still raises the signal once, with an empty list, so the first learns
    // of it.
    QTRY_COMPARE(arrived.count(), 2);
    QCOMPARE(arrived.at(1).at(0).toStringList(), QStringList());
}

void TestInstanceChannel::otherKeysStayApart()
{
    RuntimeFolder runtime;
    InstanceChannel first(QStringLiteral("/p/Pellavo.ini"));
    QCOMPARE(first.claim({}), InstanceChannel::Role::First);
    InstanceChannel other(QStringLiteral("/q/Pellavo.ini"));
    // The keys differ only in their folder, yet each gets its own socket, so both channels can be
    // first side by side.
    QVERIFY(other.socketPath() != first.socketPath());
    QCOMPARE(other.claim({}), InstanceChannel::Role::First);
}

void TestInstanceChannel::socketOfAKilledProgramIsTakenOver()
{
    RuntimeFolder runtime;
    QString path;
    {
        // Built only to learn the socket path for this key; it makes no claim and is gone before
        // the socket is faked.
        InstanceChannel killed(QStringLiteral("/p/Pellavo.ini"));
        path = killed.socketPath();
    }
    // What a program killed while listening leaves: a socket file nobody listens at.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
    // Binding creates the socket file, and closing the descriptor does not remove it. As listen is
    // not called, a connection to the file is refused.
    QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(path));

    InstanceChannel next(QStringLiteral("/p/Pellavo.ini"));
    QCOMPARE(next.claim({QStringLiteral("/p/a.jpg")}), InstanceChannel::Role::First);
    // Being first is not enough: the new channel must also be reachable at the path it took over.
    QCOMPARE(claimFromAnotherStart(QStringLiteral("/p/Pellavo.ini"), {}), InstanceChannel::Role::HandedOver);
}

void TestInstanceChannel::malformedMessageIsDropped()
{
    RuntimeFolder runtime;
    InstanceChannel first(QStringLiteral("/p/Pellavo.ini"));
    QCOMPARE(first.claim({}), InstanceChannel::Role::First);
    QSignalSpy arrived(&first, &InstanceChannel::wordsArrived);

    QLocalSocket peer;
    peer.connectToServer(first.socketPath());
    QVERIFY(peer.waitForConnected(5000));
    // A length that promises more than any message may hold.
    peer.write(be32(0xFFFFFFF0u) + "junk");
    // Only eight bytes are sent, so the channel has to refuse on the length alone; waiting for the
    // promised amount would leave the peer connected.
    QVERIFY(peer.waitForBytesWritten(5000));
    QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
    // The connection is closed without any reply, so the peer cannot take its message as accepted.
    QCOMPARE(peer.readAll(), QByteArray());
    QCOMPARE(arrived.count(), 0);

    // The channel goes on serving.
    QCOMPARE(claimFromAnotherStart(QStringLiteral("/p/Pellavo.ini"), {QStringLiteral("/p/b.jpg")}),
             InstanceChannel::Role::HandedOver);
    QTRY_COMPARE(arrived.count(), 1);
}

void TestInstanceChannel::folderNotTheUsersAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("open to others") << QStringLiteral("mode 0755");
    QTest::newRow("a link to a folder elsewhere") << QStringLiteral("link");
    QTest::newRow("a file") << QStringLiteral("file");
}

void TestInstanceChannel::folderNotTheUsersAlone()
{
    QFETCH(QString, kind);
    RuntimeFolder runtime;
    QTemporaryDir elsewhere;
    const QString folder = runtime.path(QStringLiteral("pellavo"));
    // The folder is put in place before the channel is built, as the channel must find it there.
    // chmod sets the mode exactly, whereas mkdir's result depends on the umask.
    if (kind == QLatin1String("mode 0755")) {
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    } else if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(elsewhere.path(), folder));
    } else {
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    InstanceChannel channel(QStringLiteral("/p/Pellavo.ini"));
    // No socket path is given, and claim answers Alone: neither first nor handed over, the start
    // goes on without a channel.
    QCOMPARE(channel.socketPath(), QString());
    QCOMPARE(channel.claim({}), InstanceChannel::Role::Alone);
    // With the link, nothing may have been created in the folder it points to; in the other rows
    // this folder is simply unused.
    QVERIFY(QDir(elsewhere.path()).isEmpty());
}

// No command line can hold a NUL; a path with one would end up in the settings file.
void TestInstanceChannel::wordHoldingNulNeverArrives()
{
    RuntimeFolder runtime;
    InstanceChannel first(QStringLiteral("/p/Pellavo.ini"));
    QCOMPARE(first.claim({}), InstanceChannel::Role::First);
    QSignalSpy arrived(&first, &InstanceChannel::wordsArrived);
    QLocalSocket peer;
    peer.connectToServer(first.socketPath());
    QVERIFY(peer.waitForConnected(5000));
    peer.write(InstanceChannel::encode({QStringLiteral("/p/a.jpg"), QString::fromUtf8("/p/b\0.jpg", 9)}));
    QVERIFY(peer.waitForBytesWritten(5000));
    QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(peer.readAll(), QByteArray());
    QCOMPARE(arrived.count(), 0);
}

// The running instance serves this user alone, whoever else reaches its socket.
void TestInstanceChannel::strangerIsDropped()
{
    if (::geteuid() != 0)
        QSKIP("needs root, to run the serving side as another user");
    RuntimeFolder runtime;
    constexpr uid_t Nobody = 65534;
    QVERIFY(::chown(QFile::encodeName(runtime.path()).constData(), Nobody, Nobody) == 0);
    Server server(runtime.path(), 0, 0, Nobody);
    const QString path = QString::fromLocal8Bit(server.said("listening"));
    QVERIFY2(!path.isEmpty(), server.output().constData());

    // Root reaches any socket; to the server it is another user.
    QLocalSocket stranger;
    stranger.connectToServer(path);
    QVERIFY(stranger.waitForConnected(5000));
    stranger.write(InstanceChannel::encode({QStringLiteral("/p/stranger.jpg")}));
    stranger.waitForBytesWritten(5000);
    QTRY_COMPARE_WITH_TIMEOUT(stranger.state(), QLocalSocket::UnconnectedState, 10000);
    QCOMPARE(stranger.readAll(), QByteArray());
    QCOMPARE(server.said("words", 500), QByteArray());
}

// Connections that say nothing, far more than the program has file descriptors, neither close the
// socket nor keep a later start from handing its words over.
void TestInstanceChannel::outlivesRunningOutOfDescriptors()
{
    RuntimeFolder runtime;
    Server server(runtime.path(), 40, 40);
    const QString path = QString::fromLocal8Bit(server.said("listening"));
    QVERIFY2(!path.isEmpty(), server.output().constData());
    // A peer that says nothing goes long before a later start would give up waiting behind it.
    QLocalSocket idle;
    idle.connectToServer(path);
    QVERIFY(idle.waitForConnected(5000));
    QTRY_COMPARE_WITH_TIMEOUT(idle.state(), QLocalSocket::UnconnectedState, 3000);
    std::vector<std::unique_ptr<QLocalSocket>> flood;
    for (int i = 0; i < 100; ++i) {
        flood.push_back(std::make_unique<QLocalSocket>());
        flood.back()->connectToServer(path);
        QVERIFY(flood.back()->waitForConnected(5000));
    }
    QCOMPARE(claimFromAnotherStart(QStringLiteral("/p/Pellavo.ini"), {QStringLiteral("/p/a.jpg")}),
             InstanceChannel::Role::HandedOver);
    QCOMPARE(server.said("words"), QByteArray("/p/a.jpg"));
    QVERIFY(QFileInfo::exists(path));
}

void TestInstanceChannel::descriptorLimitRaised()
{
    RuntimeFolder runtime;
    Server server(runtime.path(), 40, 1000);
    QCOMPARE(server.said("limit"), QByteArray("1000"));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.value(1) == QLatin1String("--serve"))
        return serve(arguments.mid(2));
    TestInstanceChannel test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_instance_channel.moc"
