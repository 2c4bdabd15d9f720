// A stand-in for Plasma's shell on a test's private bus: records every script it is asked to run,
// one file per call, and answers with an error when started with --locked.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDir>
#include <QFile>

class PlasmaShell : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.PlasmaShell")
public:
    PlasmaShell(QString folder, bool locked)
        : m_folder(std::move(folder))
        , m_locked(locked)
    {
    }

public Q_SLOTS:
    QString evaluateScript(const QString &script)
    {
        QFile record(QDir(m_folder).filePath(QStringLiteral("script-%1.js").arg(m_count++)));
        if (record.open(QIODevice::WriteOnly))
            record.write(script.toUtf8());
        record.close();
        if (m_locked)
            sendErrorReply(QStringLiteral("org.kde.PlasmaShell.Error"), QStringLiteral("Widgets are locked"));
        return QString();
    }

private:
    QString m_folder;
    bool m_locked;
    int m_count = 0;
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2)
        return 2;
    PlasmaShell shell(arguments.at(1), arguments.contains(QStringLiteral("--locked")));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/PlasmaShell"), &shell, QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.kde.plasmashell")))
        return 1;
    return app.exec();
}

#include "fake_plasmashell.moc"
