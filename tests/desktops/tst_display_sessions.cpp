#include "display_session.h"
#include "private_session.h"
#include "wait_limit.h"

#include "platform/desktop/desktop_wallpaper.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

// The real program in a session of today's displays (a scale of 1.5, two monitors, native Wayland with
// fractional and integer scales), started headless (PELLAVO_DISPLAY_SESSION names it): Pellavo is
// started with no settings of its own but a fill colour, given a picture on its command line, and set,
// set again with another picture and removed from the keyboard, as a user would. Each time the bitmap
// it writes must have the primary monitor's own pixels, and each monitor's pixels are read back. Where
// the screen cannot be read back (kwin, gnome-shell), only the display size the program reads is checked.
namespace {

// A picture of two colour blocks, of other proportions than any monitor.
QImage blocks(QSize size, const QColor &first, const QColor &second)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(first);
    QPainter painter(&image);
    if (size.width() > size.height())
        painter.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), second);
    else
        painter.fillRect(0, size.height() / 2, size.width(), size.height() - size.height() / 2, second);
    return image;
}

// The picture fitted into a monitor's pixels, whole and centred, on the fill colour: what the
// monitor's own bitmap holds, but for the edges' smoothing.
QImage fittedOn(const QImage &picture, QSize monitor)
{
    return onFill(picture.scaled(monitor, Qt::KeepAspectRatio, Qt::SmoothTransformation), monitor);
}

} // namespace

class TestDisplaySessions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void displaySizeIsPrimaryPixels();
    void setSecondSetAndRemove();
    void desktopKeepsSetAndRemove();
    void previewShowsBitmapOneToOne();
    void dialogsShow();

private:
    // Starts the program with a picture, or hands the picture to the one running.
    void startProgram(const QString &picture);
    QString waitForTitle(const QString &picture);
    QImage waitForBitmap(qint64 newerThan);
    void checkMonitors(const QImage &bitmap, const QString &title, const QString &picture);

    std::unique_ptr<Session> m_session;
    std::unique_ptr<QTemporaryDir> m_folder;
    QList<QProcess *> m_programs;
};

void TestDisplaySessions::initTestCase()
{
    const QString name = qEnvironmentVariable("PELLAVO_DISPLAY_SESSION");
    m_session = makeSession(name);
    QVERIFY2(m_session, qPrintable(QStringLiteral("no such session: ") + name));
    QString failure;
    QVERIFY2(m_session->start(&failure), qPrintable(name + QStringLiteral(" did not start: ") + failure));
    m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/pellavo-session-XXXXXX"));
    QVERIFY(m_folder->isValid());
    // Readable by a desktop that runs as another user.
    QFile::setPermissions(m_folder->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                | QFileDevice::ReadOther | QFileDevice::ExeOther);
    QVERIFY(QDir().mkpath(m_folder->filePath(QStringLiteral("home/runtime"))));
    QFile::setPermissions(m_folder->filePath(QStringLiteral("home/runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(QDir().mkpath(m_folder->filePath(QStringLiteral("program"))));
    QVERIFY(QFile::copy(QStringLiteral(PELLAVO_EXECUTABLE), m_folder->filePath(QStringLiteral("program/pellavo"))));
    // No history and no size of its own, only the fill colour: the target size is the display's.
    QVERIFY(writeFile(m_folder->filePath(QStringLiteral("program/Pellavo.ini")),
                      QStringLiteral(" 0  0  %1  %2  %3  1  1 \r\n")
                          .arg(sessionFill.red())
                          .arg(sessionFill.green())
                          .arg(sessionFill.blue())
                          .toLatin1()));
    QVERIFY(blocks({1200, 300}, QColor(220, 40, 40), QColor(240, 200, 30))
                .save(m_folder->filePath(QStringLiteral("wide.png"))));
    QVERIFY(blocks({300, 900}, QColor(250, 250, 250), QColor(90, 30, 150))
                .save(m_folder->filePath(QStringLiteral("tall.png"))));
}

void TestDisplaySessions::cleanupTestCase()
{
    for (QProcess *program : std::as_const(m_programs)) {
        program->terminate();
        if (!program->waitForFinished(5000))
            program->kill();
        program->waitForFinished(2000);
        delete program;
    }
    m_session.reset();
}

void TestDisplaySessions::startProgram(const QString &picture)
{
    auto *program = new QProcess;
    m_programs << program;
    program->setProcessEnvironment(m_session->environment(m_folder->filePath(QStringLiteral("home"))));
    program->setProcessChannelMode(QProcess::ForwardedChannels);
    program->start(m_folder->filePath(QStringLiteral("program/pellavo")), {picture});
    QVERIFY(program->waitForStarted());
}

QString TestDisplaySessions::waitForTitle(const QString &picture)
{
    QString title;
    waitUntil([&] { return !(title = m_session->titleFor(picture)).isEmpty(); });
    return title;
}

QImage TestDisplaySessions::waitForBitmap(qint64 newerThan)
{
    const QString path = m_folder->filePath(QStringLiteral("program/PV_saved.bmp"));
    QImage bitmap;
    waitUntil([&] {
        const QFileInfo info(path);
        if (!info.exists() || info.lastModified().toMSecsSinceEpoch() <= newerThan)
            return false;
        bitmap = QImage(path).convertToFormat(QImage::Format_RGB32);
        return !bitmap.isNull();
    });
    return bitmap;
}

void TestDisplaySessions::checkMonitors(const QImage &bitmap, const QString &title, const QString &picture)
{
    const QList<SessionMonitor> monitors = m_session->monitors();
    const SessionMonitor &primary = monitors.constFirst();
    qInfo("%s: the primary monitor has %d x %d pixels; the bitmap has %d x %d", qPrintable(primary.name),
          primary.pixels.width(), primary.pixels.height(), bitmap.width(), bitmap.height());
    QCOMPARE(bitmap.size(), primary.pixels);
    const QImage source = QImage(picture).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!source.isNull());
    for (const SessionMonitor &monitor : monitors) {
        // Each monitor of another size than the primary's has a bitmap of its own pixels beside it,
        // the picture fitted into them.
        QImage own = bitmap;
        if (monitor.pixels != primary.pixels) {
            const QString path = m_folder->filePath(
                QStringLiteral("program/PV_saved-%1x%2.bmp").arg(monitor.pixels.width()).arg(monitor.pixels.height()));
            own = QImage(path).convertToFormat(QImage::Format_RGB32);
            QVERIFY2(!own.isNull(), qPrintable(monitor.name + QStringLiteral(" has no bitmap of its own: ") + path));
            QCOMPARE(own.size(), monitor.pixels);
        }
        const QString content = differences(own, fittedOn(source, monitor.pixels), QRect(), false);
        QVERIFY2(content.isEmpty(),
                 qPrintable(monitor.name + QStringLiteral("'s bitmap is not the picture fitted to it: ") + content));
        const QImage expected = m_session->expected(own, monitor.pixels);
        // Pixel for pixel where the bitmap lands unscaled; a desktop's own scaler may round otherwise.
        const bool exact = monitor.exact && own.size() == monitor.pixels;
        QString wrong;
        waitUntil([&] {
            wrong = differences(m_session->shot(monitor), expected, m_session->windowOn(title, monitor), exact);
            return wrong.isEmpty();
        });
        QVERIFY2(wrong.isEmpty(), qPrintable(monitor.name + QStringLiteral(" does not show its bitmap: ") + wrong));
    }
}

void TestDisplaySessions::displaySizeIsPrimaryPixels()
{
    // What the program takes for the display size, asked as it asks it.
    QProcess program;
    program.setProcessEnvironment(m_session->environment(m_folder->filePath(QStringLiteral("home"))));
    program.start(QStringLiteral(SHOW_WINDOWS), {QStringLiteral("display-size")});
    QVERIFY(program.waitForFinished(WaitLimitMs));
    const QString answer = QString::fromLatin1(program.readAllStandardOutput().trimmed());
    const QSize primary = m_session->monitors().constFirst().pixels;
    qInfo("the primary monitor has %d x %d pixels; the display size and the screen's pixel ratio are %s",
          primary.width(), primary.height(), qPrintable(answer));
    QCOMPARE(answer.section(u' ', 0, 0), QStringLiteral("%1x%2").arg(primary.width()).arg(primary.height()));
}

void TestDisplaySessions::setSecondSetAndRemove()
{
    if (!m_session->readsScreen())
        QSKIP("this session's screen cannot be read back");
    const QString wide = m_folder->filePath(QStringLiteral("wide.png"));
    const QString tall = m_folder->filePath(QStringLiteral("tall.png"));
    startProgram(wide);
    QString title = waitForTitle(wide);
    QVERIFY2(!title.isEmpty(), "no main window with the picture");
    // The title names the picture and the target size, the primary monitor's pixels.
    const QSize primary = m_session->monitors().constFirst().pixels;
    QCOMPARE(title, QStringLiteral("%1(%2x%3)").arg(wide).arg(primary.width()).arg(primary.height()));
    // The first button has the focus; the history box, then the set button follow it.
    m_session->press(title, {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
    QImage bitmap = waitForBitmap(0);
    QVERIFY2(!bitmap.isNull(), "no wallpaper bitmap was written");
    checkMonitors(bitmap, title, wide);
    if (QTest::currentTestFailed())
        return;

    // A second start hands its picture to the window open; the set button keeps the focus.
    const qint64 firstWritten =
        QFileInfo(m_folder->filePath(QStringLiteral("program/PV_saved.bmp"))).lastModified().toMSecsSinceEpoch();
    QThread::msleep(20);
    startProgram(tall);
    title = waitForTitle(tall);
    QVERIFY2(!title.isEmpty(), "the second picture did not reach the window");
    QCOMPARE(title, QStringLiteral("%1(%2x%3)").arg(tall).arg(primary.width()).arg(primary.height()));
    m_session->press(title, {QStringLiteral("space")});
    bitmap = waitForBitmap(firstWritten);
    QVERIFY2(!bitmap.isNull(), "the second set wrote no bitmap");
    checkMonitors(bitmap, title, tall);
    if (QTest::currentTestFailed())
        return;

    // The removal leaves every monitor one plain colour, none of the pictures'. The thumbnail, then
    // the remove button follow the set button.
    m_session->press(title, {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
    for (const SessionMonitor &monitor : m_session->monitors()) {
        QString wrong;
        waitUntil([&] {
            const QImage shot = m_session->shot(monitor);
            if (shot.isNull()) {
                wrong = QStringLiteral("no screen");
                return false;
            }
            const QRect hidden = m_session->windowOn(title, monitor);
            const QColor plain = shot.pixelColor(shot.width() - 20, shot.height() - 20);
            QImage expected(shot.size(), QImage::Format_RGB32);
            expected.fill(plain);
            wrong = differences(shot, expected, hidden, false);
            for (const QColor &picture : {QColor(250, 250, 250), QColor(90, 30, 150)})
                if (near(plain, picture))
                    wrong += QStringLiteral(" the picture's colour ") + plain.name();
            return wrong.isEmpty();
        });
        QVERIFY2(wrong.isEmpty(), qPrintable(monitor.name + QStringLiteral(" after the removal: ") + wrong));
    }
    // The monitors' own bitmaps go with the wallpaper; the primary's stays, as the program's picture.
    const QStringList left = QDir(m_folder->filePath(QStringLiteral("program")))
                                 .entryList({QStringLiteral("PV_saved-*x*.bmp")}, QDir::Files);
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("left after the removal: ") + left.join(u' ')));
}

void TestDisplaySessions::desktopKeepsSetAndRemove()
{
    const std::unique_ptr<DesktopWallpaper> desktop = m_session->wallpaper();
    if (!desktop)
        QSKIP("this session's screen is read back instead");
    // A bitmap of other proportions than the monitor's, as the program writes it, handed to the
    // desktop's backend in the session; what the desktop keeps is read back from its settings.
    const QString path = m_folder->filePath(QStringLiteral("program/PV_saved.bmp"));
    QVERIFY(fittedOn(QImage(m_folder->filePath(QStringLiteral("wide.png"))), QSize(1280, 720)).save(path, "BMP"));
    QList<MonitorBitmap> monitors;
    for (const SessionMonitor &monitor : m_session->monitors())
        monitors << MonitorBitmap{Monitor{monitor.name, QRect(QPoint(0, 0), monitor.pixels), monitors.isEmpty()}, path};
    QVERIFY(desktop->setPerMonitor(path, sessionFill, monitors));
    QStringList settings = m_session->wallpaperSettings();
    qInfo("after the set: %s", qPrintable(settings.join(QStringLiteral("; "))));
    const QString shown = settings.filter(QRegularExpression(QStringLiteral("^(picture-uri|Image)="))).value(0);
    QVERIFY2(shown.contains(QUrl::fromLocalFile(m_folder->filePath(QStringLiteral("program/PV_saved-"))).toString()),
             qPrintable(shown));
    const QString image = QUrl(shown.section(u'=', 1).remove(u'\'')).toLocalFile();
    QCOMPARE(QImage(image), QImage(path));
    QVERIFY2(settings.contains(QStringLiteral("primary-color='%1'").arg(sessionFill.name()))
                 || settings.contains(QStringLiteral("Color=%1").arg(sessionFill.name())),
             qPrintable(settings.join(u' ')));

    QVERIFY(desktop->set(QString(), sessionFill));
    settings = m_session->wallpaperSettings();
    qInfo("after the removal: %s", qPrintable(settings.join(QStringLiteral("; "))));
    QVERIFY2(settings.contains(QStringLiteral("picture-options='none'"))
                 || settings.contains(QStringLiteral("plugin=org.kde.color")),
             qPrintable(settings.join(u' ')));
    QVERIFY2(!settings.contains(QStringLiteral("primary-color='%1'").arg(sessionFill.name())),
             qPrintable(settings.join(u' ')));
}

void TestDisplaySessions::previewShowsBitmapOneToOne()
{
    if (!m_session->readsScreen())
        QSKIP("this session's screen cannot be read back");
    // The program's windows go first, so that nothing else is on the screen.
    for (QProcess *program : std::as_const(m_programs)) {
        program->terminate();
        program->waitForFinished(5000);
    }
    const QString path = m_folder->filePath(QStringLiteral("program/PV_saved.bmp"));
    const QImage bitmap = QImage(path).convertToFormat(QImage::Format_RGB32);
    QVERIFY2(!bitmap.isNull(), "no wallpaper bitmap to preview");
    QProcess preview;
    preview.setProcessEnvironment(m_session->environment(m_folder->filePath(QStringLiteral("home"))));
    preview.setProcessChannelMode(QProcess::ForwardedChannels);
    preview.start(QStringLiteral(SHOW_WINDOWS), {QStringLiteral("preview"), path});
    QVERIFY(preview.waitForStarted());
    auto stop = qScopeGuard([&] {
        preview.terminate();
        if (!preview.waitForFinished(5000))
            preview.kill();
        preview.waitForFinished(2000);
    });
    // The preview covers the primary monitor with the bitmap of its own size.
    const SessionMonitor primary = m_session->monitors().constFirst();
    QString wrong;
    waitUntil([&] {
        wrong = differences(m_session->shot(primary), bitmap, QRect(), primary.exact && m_session->windowsExact());
        return wrong.isEmpty();
    });
    QVERIFY2(wrong.isEmpty(), qPrintable(primary.name + QStringLiteral(" does not show the preview: ") + wrong));
}

void TestDisplaySessions::dialogsShow()
{
    if (!m_session->readsScreen())
        QSKIP("this session's windows cannot be listed");
    // The main window with the settings dialog and the About box, each a window the session shows.
    QProcess windows;
    QProcessEnvironment environment = m_session->environment(m_folder->filePath(QStringLiteral("home")));
    windows.setProcessEnvironment(environment);
    windows.setProcessChannelMode(QProcess::ForwardedChannels);
    windows.start(QStringLiteral(SHOW_WINDOWS), {QStringLiteral("dialogs")});
    QVERIFY(windows.waitForStarted());
    auto stop = qScopeGuard([&] {
        windows.terminate();
        if (!windows.waitForFinished(5000))
            windows.kill();
        windows.waitForFinished(2000);
    });
    const QStringList wanted{QStringLiteral("Pellavo"), QStringLiteral("設定"), QStringLiteral("Pellavoのﾊﾞｰｼﾞｮﾝ情報")};
    QStringList shown;
    waitUntil([&] {
        shown = m_session->titles();
        return std::all_of(wanted.cbegin(), wanted.cend(), [&](const QString &title) { return shown.contains(title); });
    });
    for (const QString &title : wanted)
        QVERIFY2(shown.contains(title), qPrintable(title + QStringLiteral(" is not on show; the windows are: ")
                                                   + shown.join(QStringLiteral(", "))));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (const auto code = rerunInPrivateHome(true))
        return *code;
    TestDisplaySessions test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_display_sessions.moc"
