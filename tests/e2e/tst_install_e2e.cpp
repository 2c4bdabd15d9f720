#include "test_platform.h"
#include "xvfb_display.h"
#include "wait_limit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

// Installs the build into a temporary prefix and runs the installed program from there.
class TestInstallEndToEnd : public QObject {
    Q_OBJECT
protected:
    // Puts the installed files under a temporary root and returns their prefix, or an empty text
    // after a failed check.
    virtual QString install();

private Q_SLOTS:
    void initTestCase();
    void installsInUsualPlaces_data();
    void installsInUsualPlaces();
    void installsIconSizes_data();
    void installsIconSizes();
    void desktopEntryMatchesInstall();
    void installedFilesPassValidators_data();
    void installedFilesPassValidators();
    void installedProgramFindsHelpAndKeepsFilesInHome();

protected:
    QString installed(const QString &relative) const { return m_prefix + QLatin1Char('/') + relative; }
    static QString appId() { return QStringLiteral("org.pellavo.Pellavo"); }
    static QString dataDir() { return QStringLiteral(PELLAVO_INSTALL_DATADIR); }

    QTemporaryDir m_root;

private:
    QString m_prefix;
};

// The same, installed from the Debian package that cpack makes of the same install rules, unpacked
// with dpkg-deb; and the package itself passes lintian and declares what the program links.
class TestPackageEndToEnd : public TestInstallEndToEnd {
    Q_OBJECT
protected:
    QString install() override;

private Q_SLOTS:
    void packagePassesLintian();
    void packageDependsOnWhatTheProgramLinks();

private:
    QString m_package;
};

namespace {

// Runs a program to its end; returns its exit code, or -1 when it could not run or crashed.
int runToEnd(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(WaitLimitMs) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (output)
        *output = process.readAll();
    return process.exitCode();
}

// The keys of a desktop entry's main group (the format has no quoting to undo).
QMap<QString, QString> desktopEntry(const QString &path)
{
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inMain = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inMain = line == QStringLiteral("[Desktop Entry]");
        else if (inMain && line.contains(QLatin1Char('=')) && !line.startsWith(QLatin1Char('#')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

bool makeOwnedBy(const QString &path, uid_t user, gid_t group)
{
    return ::chown(QFile::encodeName(path).constData(), user, group) == 0;
}

} // namespace

void TestInstallEndToEnd::initTestCase()
{
    QVERIFY(m_root.isValid());
    // Others must reach the install when the program is run as another user below.
    QVERIFY(::chmod(QFile::encodeName(m_root.path()).constData(), 0755) == 0);
    m_prefix = install();
    QVERIFY(!m_prefix.isEmpty());
}

QString TestInstallEndToEnd::install()
{
    const QString prefix = m_root.filePath(QStringLiteral("prefix"));
    QByteArray output;
    const int code = runToEnd(
        QStringLiteral(PELLAVO_CMAKE),
        {QStringLiteral("--install"), QStringLiteral(PELLAVO_BUILD_DIR), QStringLiteral("--prefix"), prefix}, &output);
    if (code != 0) {
        qWarning("cmake --install failed: %s", output.constData());
        return {};
    }
    return prefix;
}

QString TestPackageEndToEnd::install()
{
    const QString packages = m_root.filePath(QStringLiteral("packages"));
    QByteArray output;
    if (runToEnd(QStringLiteral(PELLAVO_CPACK),
                 {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), packages,
                  QStringLiteral("--config"), QStringLiteral(PELLAVO_BUILD_DIR "/CPackConfig.cmake")},
                 &output)
        != 0) {
        qWarning("cpack failed: %s", output.constData());
        return {};
    }
    QByteArray architecture;
    if (runToEnd(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}, &architecture) != 0)
        return {};
    m_package = packages + QStringLiteral("/pellavo_" PELLAVO_VERSION "_") + QString::fromLatin1(architecture.trimmed())
                + QStringLiteral(".deb");
    if (!QFileInfo(m_package).isFile()) {
        qWarning("no package %s: %s", qPrintable(m_package), output.constData());
        return {};
    }
    const QString root = m_root.filePath(QStringLiteral("root"));
    if (runToEnd(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_package, root}, &output) != 0) {
        qWarning("dpkg-deb -x failed: %s", output.constData());
        return {};
    }
    return root + QStringLiteral("/usr");
}

void TestInstallEndToEnd::installsInUsualPlaces_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("program") << QStringLiteral(PELLAVO_INSTALL_BINDIR "/pellavo");
    QTest::newRow("HEIF decoder") << QStringLiteral(PELLAVO_INSTALL_MODULEDIR "/pellavo-heif.so");
    QTest::newRow("JPEG XL decoder") << QStringLiteral(PELLAVO_INSTALL_MODULEDIR "/pellavo-jxl.so");
    QTest::newRow("help") << dataDir() + QStringLiteral("/pellavo/Pellavo.qch");
    QTest::newRow("desktop entry") << dataDir() + QStringLiteral("/applications/") + appId()
                                          + QStringLiteral(".desktop");
    QTest::newRow("metainfo") << dataDir() + QStringLiteral("/metainfo/") + appId() + QStringLiteral(".metainfo.xml");
    QTest::newRow("scalable icon") << dataDir() + QStringLiteral("/icons/hicolor/scalable/apps/") + appId()
                                          + QStringLiteral(".svg");
    QTest::newRow("manual page") << dataDir() + QStringLiteral("/man/man1/pellavo.1.gz");
    QTest::newRow("licence") << dataDir() + QStringLiteral("/doc/pellavo/copyright");
    QTest::newRow("changelog") << dataDir() + QStringLiteral("/doc/pellavo/changelog.gz");
}

void TestInstallEndToEnd::installsInUsualPlaces()
{
    QFETCH(QString, relative);
    const QFileInfo file(installed(relative));
    QVERIFY2(file.isFile(), qPrintable(file.filePath()));
    QVERIFY(file.size() > 0);
    if (relative.endsWith(QStringLiteral("/pellavo")))
        QVERIFY(file.isExecutable());
}

void TestInstallEndToEnd::installsIconSizes_data()
{
    QTest::addColumn<int>("size");
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%dx%d", size, size) << size;
}

void TestInstallEndToEnd::installsIconSizes()
{
    QFETCH(int, size);
    const QString path = installed(dataDir() + QStringLiteral("/icons/hicolor/%1x%1/apps/").arg(size) + appId()
                                   + QStringLiteral(".png"));
    const QImage icon(path);
    QVERIFY2(!icon.isNull(), qPrintable(path));
    QCOMPARE(icon.size(), QSize(size, size));
    // A drawing, not an empty square: the corners are clear and the middle is not.
    QCOMPARE(qAlpha(icon.pixel(0, icon.height() - 1)), 0);
    QVERIFY(qAlpha(icon.pixel(size / 2, size / 2)) > 0);
}

void TestInstallEndToEnd::desktopEntryMatchesInstall()
{
    const QMap<QString, QString> entry =
        desktopEntry(installed(dataDir() + QStringLiteral("/applications/") + appId() + QStringLiteral(".desktop")));
    QCOMPARE(entry.value(QStringLiteral("Exec")), QStringLiteral("pellavo %F"));
    QVERIFY(QFileInfo(installed(QStringLiteral(PELLAVO_INSTALL_BINDIR "/pellavo"))).isExecutable());
    QCOMPARE(entry.value(QStringLiteral("MimeType")),
             QStringLiteral("image/bmp;image/gif;image/jpeg;image/png;image/webp;image/tiff;image/heic;"
                            "image/heif;image/avif;image/jxl;"));
    QVERIFY(!entry.value(QStringLiteral("Name[ja]")).isEmpty());
    QVERIFY(!entry.value(QStringLiteral("Name")).isEmpty());
    const QString icon = entry.value(QStringLiteral("Icon"));
    QVERIFY(!icon.isEmpty());
    QVERIFY(QFile::exists(
        installed(dataDir() + QStringLiteral("/icons/hicolor/scalable/apps/") + icon + QStringLiteral(".svg"))));
    QVERIFY(QFile::exists(
        installed(dataDir() + QStringLiteral("/icons/hicolor/48x48/apps/") + icon + QStringLiteral(".png"))));
}

void TestInstallEndToEnd::installedFilesPassValidators_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("desktop-file-validate")
        << QStringLiteral("desktop-file-validate")
        << QStringList{installed(dataDir() + QStringLiteral("/applications/") + appId() + QStringLiteral(".desktop"))};
    QTest::newRow("appstreamcli") << QStringLiteral("appstreamcli")
                                  << QStringList{QStringLiteral("validate"), QStringLiteral("--no-net"),
                                                 installed(dataDir() + QStringLiteral("/metainfo/") + appId()
                                                           + QStringLiteral(".metainfo.xml"))};
}

void TestInstallEndToEnd::installedFilesPassValidators()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QByteArray output;
    const int code = runToEnd(program, arguments, &output);
    QVERIFY2(code == 0, output.constData());
    QVERIFY2(!output.contains("error") && !output.contains("warning") && !output.contains("W:"), output.constData());
}

void TestInstallEndToEnd::installedProgramFindsHelpAndKeepsFilesInHome()
{
    const QString program = installed(QStringLiteral(PELLAVO_INSTALL_BINDIR "/pellavo"));
    const QString binFolder = QFileInfo(program).path();
    const QString home = m_root.filePath(QStringLiteral("home"));
    const QString userData = home + QStringLiteral("/.local/share/Pellavo");
    QVERIFY(QDir().mkpath(userData));
    // A picture left there by an earlier run becomes the current one, which shows where the program
    // looks for its files.
    writePicture(userData + QStringLiteral("/PV_saved.bmp"), solidPicture(320, 256, QColor(0, 128, 255)));

    // The installed program's folder must not be writable for the user who runs it. Root may write
    // anywhere, so as root the program runs as an unprivileged user instead.
    QVERIFY(::chmod(QFile::encodeName(binFolder).constData(), 0555) == 0);
    // Writable again afterwards, so the temporary folder can be removed.
    auto writable = qScopeGuard([&] { ::chmod(QFile::encodeName(binFolder).constData(), 0755); });
    QString command = program;
    QStringList arguments;
    if (::geteuid() == 0) {
        const uid_t nobody = 65534;
        for (const QString &path : {home, home + QStringLiteral("/.local"), home + QStringLiteral("/.local/share"),
                                    userData, userData + QStringLiteral("/PV_saved.bmp")})
            QVERIFY(makeOwnedBy(path, nobody, nobody));
        command = QStringLiteral("setpriv");
        arguments = {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                     QStringLiteral("--"), program};
    }

    XvfbDisplay display(1280, 1024);
    QVERIFY2(display.isRunning(), "Xvfb did not start");
    QProcessEnvironment environment = display.environment();
    environment.insert(QStringLiteral("HOME"), home);
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        environment.remove(QString::fromLatin1(name));
    QProcess pellavo;
    pellavo.setProcessEnvironment(environment);
    pellavo.setProcessChannelMode(QProcess::ForwardedChannels);
    pellavo.start(command, arguments);
    QVERIFY(pellavo.waitForStarted());
    auto stop = qScopeGuard([&] {
        if (pellavo.state() != QProcess::NotRunning) {
            pellavo.kill();
            pellavo.waitForFinished(3000);
        }
    });

    const QString title = userData + QStringLiteral("/PV_saved.bmp(1280x1024)");
    const QString mainWindow = display.waitForWindow(QRegularExpression::escape(title));
    QVERIFY2(!mainWindow.isEmpty(), "no main window showing the picture from the per-user data folder");

    // Help ▸ Search for topics, from the keyboard.
    display.run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), mainWindow});
    display.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+h")});
    display.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("i")});
    // The front page's title shows only when the installed help file was found and opened.
    const QString help = display.waitForWindow(QRegularExpression::escape(QStringLiteral("はじめに - Pellavo ヘルプ")));
    QVERIFY2(!help.isEmpty(), "the help window did not open on the installed help file");

    // The Exit button ends the program although the help window is still open.
    display.run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), mainWindow});
    display.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+x")});
    QVERIFY2(pellavo.waitForFinished(WaitLimitMs), "the program did not end");
    QCOMPARE(pellavo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(pellavo.exitCode(), 0);

    // The settings file went to the per-user data folder, and nothing was written beside the
    // installed program, the one executable there is.
    QVERIFY(QFileInfo(userData + QStringLiteral("/Pellavo.ini")).isFile());
    QCOMPARE(QDir(binFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("pellavo")});
}

void TestPackageEndToEnd::packagePassesLintian()
{
    QByteArray output;
    const int code =
        runToEnd(QStringLiteral("lintian"), {QStringLiteral("--fail-on"), QStringLiteral("error"), m_package}, &output);
    // Warnings may stay; they are shown in the log.
    if (!output.trimmed().isEmpty())
        qInfo("lintian: %s", output.trimmed().constData());
    QVERIFY2(code == 0, output.constData());
}

namespace {

// A Depends field: each entry a list of alternative package names, without their versions.
QList<QStringList> dependedOn(const QByteArray &field)
{
    QList<QStringList> entries;
    for (const QString &entry : QString::fromUtf8(field).split(QLatin1Char(','))) {
        QStringList alternatives;
        for (const QString &alternative : entry.split(QLatin1Char('|')))
            alternatives << alternative.trimmed().section(QLatin1Char(' '), 0, 0).section(QLatin1Char(':'), 0, 0);
        entries << alternatives;
    }
    return entries;
}

bool isInstalled(const QString &package)
{
    QByteArray status;
    return runToEnd(QStringLiteral("dpkg-query"), {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), package},
                    &status)
               == 0
           && status == "install ok installed";
}

// The Debian package that holds a library, whichever of the merged /usr paths dpkg knows it by.
QString owningPackage(const QString &library)
{
    for (const QString &path : {library, QStringLiteral("/usr") + library}) {
        QByteArray output;
        if (runToEnd(QStringLiteral("dpkg-query"), {QStringLiteral("-S"), path}, &output) == 0)
            return QString::fromUtf8(output).section(QLatin1Char(':'), 0, 0).trimmed();
    }
    return {};
}

} // namespace

void TestPackageEndToEnd::packageDependsOnWhatTheProgramLinks()
{
    QByteArray depends;
    QCOMPARE(
        runToEnd(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_package, QStringLiteral("Depends")}, &depends),
        0);
    QStringList declared;
    // The program runs here, so each dependency names a package that exists and is installed.
    for (const QStringList &alternatives : dependedOn(depends)) {
        declared << alternatives;
        QVERIFY2(std::any_of(alternatives.cbegin(), alternatives.cend(), isInstalled),
                 qPrintable(alternatives.join(QStringLiteral(" | ")) + QStringLiteral(" is not installed")));
    }

    // Loaded at run time in a Wayland session, so no library names it.
    QVERIFY2(declared.contains(QStringLiteral("qt6-wayland")), depends.constData());

    // Every library the installed program and its decoder modules name, as the dynamic loader finds
    // it here. The program itself names none of the libraries the modules are there to keep out of
    // its start.
    for (const char *file : {PELLAVO_INSTALL_BINDIR "/pellavo", PELLAVO_INSTALL_MODULEDIR "/pellavo-heif.so",
                             PELLAVO_INSTALL_MODULEDIR "/pellavo-jxl.so"}) {
        const QString binary = installed(QString::fromUtf8(file));
        QByteArray libraries;
        QCOMPARE(runToEnd(QStringLiteral("ldd"), {binary}, &libraries), 0);
        QByteArray headers;
        QCOMPARE(runToEnd(QStringLiteral("objdump"), {QStringLiteral("-p"), binary}, &headers), 0);
        const QRegularExpression needed(QStringLiteral("^\\s*NEEDED\\s+(\\S+)$"), QRegularExpression::MultilineOption);
        QStringList names;
        for (const QRegularExpressionMatch &match : needed.globalMatch(QString::fromUtf8(headers)))
            names << match.captured(1);
        if (binary.endsWith(QStringLiteral("/pellavo"))) {
            QVERIFY(names.contains(QStringLiteral("libQt6Widgets.so.6")));
            QVERIFY(names.contains(QStringLiteral("libjpeg.so.62")));
            for (const QString &name : std::as_const(names))
                QVERIFY2(!name.startsWith(QStringLiteral("libheif.")) && !name.startsWith(QStringLiteral("libjxl")),
                         qPrintable(name));
        } else {
            QVERIFY2(names.contains(QStringLiteral("libheif.so.1")) || names.contains(QStringLiteral("libjxl.so.0.7")),
                     qPrintable(names.join(QLatin1Char(' '))));
        }
        for (const QString &name : std::as_const(names)) {
            const QRegularExpression line(QStringLiteral("^\\s*") + QRegularExpression::escape(name)
                                              + QStringLiteral(" => (\\S+)"),
                                          QRegularExpression::MultilineOption);
            const QRegularExpressionMatch found = line.match(QString::fromUtf8(libraries));
            if (!found.hasMatch())
                continue; // the dynamic loader itself
            const QString package = owningPackage(found.captured(1));
            QVERIFY2(!package.isEmpty(), qPrintable(found.captured(1)));
            QVERIFY2(
                declared.contains(package),
                qPrintable(
                    QStringLiteral("%1 (%2) is not in Depends: %3").arg(name, package, QString::fromUtf8(depends))));
        }
    }
}

// With --from-package, the install comes from the Debian package.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    if (arguments.removeAll(QStringLiteral("--from-package")) > 0) {
        TestPackageEndToEnd test;
        return QTest::qExec(&test, arguments);
    }
    TestInstallEndToEnd test;
    return QTest::qExec(&test, arguments);
}

#include "tst_install_e2e.moc"
