// A session manager that says the session is running, for desktop components that wait for that
// before they draw (cinnamon's csd-background). It holds org.gnome.SessionManager on the session bus.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusObjectPath>

class SessionManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")
public Q_SLOTS:
    bool IsSessionRunning() { return true; }
    QDBusObjectPath RegisterClient(const QString &, const QString &)
    {
        return QDBusObjectPath(QStringLiteral("/org/gnome/SessionManager/Client1"));
    }
    void UnregisterClient(const QDBusObjectPath &) {}

Q_SIGNALS:
    void SessionRunning();
};

class Client : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager.ClientPrivate")
public Q_SLOTS:
    void EndSessionResponse(bool, const QString &) {}
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    SessionManager manager;
    Client client;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/gnome/SessionManager"), &manager,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        || !bus.registerObject(QStringLiteral("/org/gnome/SessionManager/Client1"), &client,
                               QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.gnome.SessionManager")))
        return 1;
    return app.exec();
}

#include "fake_session_manager.moc"
