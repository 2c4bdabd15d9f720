#include "main/form1.h"
#include "main/start_picture.h"
#include "picture/canvas.h"
#include "picture/picture_holder.h"
#include "picture/picture_loader.h"
#include "test_platform.h"
#include "widgets/image_control.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

namespace {

// Decodes as the program does, but holds each file whose name is in `held` until the test lets it
// go, and notes the threads the decodes ran on.
class Gate {
public:
    void hold(const QString &path)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_held.insert(path);
    }
    void release(const QString &path)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_held.erase(path);
        }
        m_changed.notify_all();
    }
    void releaseAll()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_held.clear();
        }
        m_changed.notify_all();
    }
    // True once a decode of the path has begun.
    bool begun(const QString &path)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_begun.count(path) > 0;
    }
    bool ranOn(QThread *thread)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads.count(thread) > 0;
    }

    PictureLoader::Decode decode()
    {
        return [this](PictureHolder &holder, const QString &path, const PictureHolder::DrawSize &drawSize) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_begun.insert(path);
                m_threads.insert(QThread::currentThread());
                m_changed.wait(lock, [&] { return m_held.count(path) == 0; });
            }
            holder.load(path, drawSize);
        };
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<QString> m_held;
    std::set<QString> m_begun;
    std::set<QThread *> m_threads;
};

std::optional<Qt::CursorShape> overrideNow()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor ? std::optional<Qt::CursorShape>(cursor->shape()) : std::nullopt;
}

// The main window as the program runs it: loads are not waited for.
struct Window {
    TestPlatform tp;
    Gate gate;
    std::unique_ptr<PictureLoader> loader;
    std::unique_ptr<Form1> form;
    QStringList titles; // every title the window has shown

    explicit Window(const QStringList &arguments = {})
    {
        tp.module1.display = QSize(320, 240);
        Platform platform = tp.platform(arguments);
        platform.picturesWait = false;
        loader = std::make_unique<PictureLoader>(gate.decode());
        form = std::make_unique<Form1>(platform);
        form->setPictureLoader(loader.get());
        QObject::connect(form.get(), &QWidget::windowTitleChanged, form.get(),
                         [this](const QString &title) { titles << title; });
        form->state().xx = 320;
        form->state().yy = 240;
    }
    ~Window()
    {
        gate.releaseAll();
        // Whatever still decodes is handed back or dropped before the window goes (the loader
        // would wait for it anyway).
        QElapsedTimer waited;
        waited.start();
        while (loader->anyThreadBusy() && waited.elapsed() < 10000)
            QTest::qWait(5);
        form.reset();
    }

    QString picture(const QString &name, QColor colour)
    {
        return writePicture(tp.path(name), solidPicture(64, 48, colour));
    }
    QString title(const QString &path) const { return path + QStringLiteral("(320x240)"); }
};

bool pictureCommandsEnabled(Form1 &form)
{
    return form.SetBtn->isEnabled() && form.IDM_SAVE->isEnabled() && form.IDM_DELETE->isEnabled();
}

} // namespace

// Pictures decoded away from the window's thread and handed back: the window keeps answering, and
// what the user sees happens in the order the routines give, only later.
class TestPictureLoading : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void effectsComeWithThePicture();
    void failedDecodeLeavesTheHistoryWhenHandedBack();
    void newerPickReplacesAnOlderDecode();
    void commandsWaitForThePicture();
    void slowDecodeShowsThatTheProgramWorks();
    void quickDecodeShowsNothing();
    void largePictureComesScaled();
    void startUpEndsWithThePicture();
    void wordsDuringStartUpComeAfterIt();
    void commandsForAPictureThatNeverComesAreDropped();
    void commandsWaitForTheNewestPick();
    void newSizeIsDecodedAwayFromTheWindow();
};

void TestPictureLoading::effectsComeWithThePicture()
{
    Window w;
    const QString red = w.picture(QStringLiteral("red.bmp"), Qt::red);
    w.gate.hold(red);
    w.form->AddComboList(red);
    w.form->GetFile(red);

    // Only the edit text changes before the picture is there.
    QCOMPARE(w.form->editText(), red);
    QVERIFY(w.form->isLoadingPicture());
    QTRY_VERIFY(w.gate.begun(red));
    QTest::qWait(50);
    QCOMPARE(w.form->currentFile(), QString());
    QVERIFY(!w.form->Picture1->hasPicture());
    QVERIFY(w.titles.isEmpty());
    QVERIFY(!pictureCommandsEnabled(*w.form));

    w.gate.release(red);
    QTRY_VERIFY(!w.form->isLoadingPicture());
    QCOMPARE(w.form->currentFile(), red);
    QCOMPARE(w.form->Picture1->size(), QSize(64, 48));
    QCOMPARE(w.titles, QStringList{w.title(red)});
    QVERIFY(!w.form->Image1->isHidden());
    QVERIFY(pictureCommandsEnabled(*w.form));
    QCOMPARE(w.form->Picture2->snapshot().pixelColor(160, 120), QColor(Qt::red));
    // Never on the window's own thread.
    QVERIFY(!w.gate.ranOn(QThread::currentThread()));
}

void TestPictureLoading::failedDecodeLeavesTheHistoryWhenHandedBack()
{
    Window w;
    const QString red = w.picture(QStringLiteral("red.bmp"), Qt::red);
    w.form->AddComboList(red);
    w.form->GetFile(red);
    QTRY_VERIFY(!w.form->isLoadingPicture());
    const QString junk = w.tp.path(QStringLiteral("junk.jpg"));
    writeFile(junk, "no picture");
    w.gate.hold(junk);
    w.form->AddComboList(junk);
    w.form->GetFile(junk);
    QTRY_VERIFY(w.gate.begun(junk));
    QCOMPARE(entriesOf(w.form->Combo1), (QStringList{red, junk}));
    QVERIFY(!w.form->Image1->isHidden());

    w.gate.release(junk);
    QTRY_VERIFY(!w.form->isLoadingPicture());
    QCOMPARE(entriesOf(w.form->Combo1), QStringList{red});
    QVERIFY(w.form->Image1->isHidden());
    QVERIFY(!w.form->SetBtn->isEnabled());
    QCOMPARE(w.form->currentFile(), red);
    QCOMPARE(w.form->editText(), junk);
}

void TestPictureLoading::newerPickReplacesAnOlderDecode()
{
    Window w;
    const QString slow = w.picture(QStringLiteral("slow.bmp"), Qt::red);
    const QString quick = w.picture(QStringLiteral("quick.bmp"), Qt::blue);
    w.gate.hold(slow);
    w.form->GetFile(slow);
    QTRY_VERIFY(w.gate.begun(slow));
    w.form->GetFile(quick);
    QTRY_VERIFY(!w.form->isLoadingPicture());
    QCOMPARE(w.form->currentFile(), quick);

    // The older decode ends later and is thrown away.
    w.gate.release(slow);
    QTRY_VERIFY(!w.loader->anyThreadBusy());
    QTest::qWait(20);
    QCOMPARE(w.form->currentFile(), quick);
    QCOMPARE(w.titles, QStringList{w.title(quick)});
    QCOMPARE(w.form->editText(), quick);
    QCOMPARE(w.form->Picture2->snapshot().pixelColor(160, 120), QColor(Qt::blue));
}

void TestPictureLoading::commandsWaitForThePicture()
{
    Window w;
    w.form->Form_Load();
    const QString red = w.picture(QStringLiteral("red.bmp"), Qt::red);
    const QString blue = w.picture(QStringLiteral("blue.bmp"), Qt::blue);
    w.form->AddComboList(red);
    w.form->GetFile(red);
    QTRY_VERIFY(!w.form->isLoadingPicture());
    w.form->AddComboList(blue);
    w.gate.hold(blue);
    w.form->GetFile(blue);
    QTRY_VERIFY(w.gate.begun(blue));

    // Removing the current picture from the list, asked while blue decodes, removes blue: the
    // picture the user picked before asking.
    w.form->IDM_DELETE->trigger();
    QCOMPARE(entriesOf(w.form->Combo1), (QStringList{red, blue}));
    // Setting the wallpaper meanwhile sets blue as well.
    w.form->SetBtn->click();
    QVERIFY(w.tp.desktop.requests.isEmpty());

    w.gate.release(blue);
    QTRY_VERIFY(!w.form->isLoadingPicture());
    QCOMPARE(entriesOf(w.form->Combo1), QStringList{red});
    QCOMPARE(w.form->editText(), QString());
    QVERIFY(w.form->Image1->isHidden());
    QCOMPARE(w.tp.desktop.requests, QStringList{w.form->wallpaperFile()});
    QCOMPARE(QImage(w.form->wallpaperFile()).pixelColor(160, 120), QColor(Qt::blue));
}

void TestPictureLoading::slowDecodeShowsThatTheProgramWorks()
{
    Window w;
    w.form->showCentred();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    const QString red = w.picture(QStringLiteral("red.bmp"), Qt::red);
    w.gate.hold(red);
    QElapsedTimer since;
    since.start();
    w.form->GetFile(red);
    // Nothing shows at first (unless the machine was too slow to look in time).
    const bool quick = since.elapsed() < 100;
    if (quick) {
        QCOMPARE(overrideNow(), std::nullopt);
        QVERIFY(w.form->LoadingBar->isHidden());
    }
    QTRY_VERIFY(w.gate.begun(red));
    QTRY_VERIFY(w.form->LoadingBar->isVisible());
    QCOMPARE(overrideNow(), Qt::BusyCursor);

    // The window goes on painting while the picture decodes.
    int paints = 0;
    class PaintCounter : public QObject {
    public:
        explicit PaintCounter(int &count)
            : m_count(count)
        {
        }
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++m_count;
            return false;
        }

    private:
        int &m_count;
    } counter(paints);
    w.form->SelBtn->installEventFilter(&counter);
    w.form->SelBtn->update();
    QTRY_VERIFY(paints > 0);
    QVERIFY(w.form->isLoadingPicture());

    w.gate.release(red);
    QTRY_VERIFY(!w.form->isLoadingPicture());
    QVERIFY(w.form->LoadingBar->isHidden());
    QCOMPARE(overrideNow(), std::nullopt);
    QCOMPARE(w.form->currentFile(), red);
}

void TestPictureLoading::quickDecodeShowsNothing()
{
    Window w;
    bool shown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &watch,
                     [&] { shown = shown || w.form->LoadingBar->isVisibleTo(w.form.get()) || overrideNow(); });
    watch.start(5);
    const QString red = w.picture(QStringLiteral("red.bmp"), Qt::red);
    QElapsedTimer took;
    took.start();
    w.form->GetFile(red);
    QTRY_VERIFY(!w.form->isLoadingPicture());
    const qint64 loadMs = took.elapsed();
    QTest::qWait(200);
    QVERIFY(w.form->LoadingBar->isHidden());
    // A machine busy enough to take longer over this small picture shows the bar rightly.
    if (loadMs >= 100)
        QSKIP("the small picture took too long here for the check to mean anything");
    QVERIFY(!shown);
}

void TestPictureLoading::largePictureComesScaled()
{
    TestPlatform test;
    QImage picture(640, 400, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixelColor(x, y, QColor((x * 7) % 256, (y * 5) % 256, (x ^ y) % 256));
    const QString path = writePicture(test.path(QStringLiteral("stripes.bmp")), picture);

    // The loader hands the picture back scaled to the size it is drawn at for 320 x 240.
    PictureLoader loader;
    PictureLoader::Outcome outcome;
    loader.setReceiver([&](PictureLoader::Outcome arrived) { outcome = std::move(arrived); });
    loader.start(path, QSize(320, 240), drawSizeFor(320, 240));
    loader.wait();
    QVERIFY(outcome.picture);
    QCOMPARE(outcome.drawn.size(), QSize(320, 200));

    // The window composes with it exactly what it composes scaling the picture itself.
    Window w;
    w.form->GetFile(path);
    QTRY_VERIFY(!w.form->isLoadingPicture());
    const QImage composed = w.form->Picture2->snapshot();
    w.form->SizeChange();
    QCOMPARE(w.form->Picture2->snapshot(), composed);
    QCOMPARE(composed.pixelColor(160, 10), QColor(Qt::black));
}

void TestPictureLoading::startUpEndsWithThePicture()
{
    Window w;
    const QString red = writePicture(w.tp.path(QStringLiteral("red.bmp")), solidPicture(640, 480, Qt::red));
    writeFile(w.tp.path(QStringLiteral("Pellavo.ini")), " 1  0  0  0  0  0  0 \r\n" + red.toUtf8() + "\r\n");
    w.gate.hold(red);
    bool started = false;
    QObject::connect(w.form.get(), &Form1::startedUp, w.form.get(), [&] { started = true; });
    w.form->Form_Load();
    QTRY_VERIFY(w.gate.begun(red));
    QTest::qWait(20);
    QVERIFY(!started);
    QCOMPARE(w.form->state().chk, 0);

    w.gate.release(red);
    QTRY_VERIFY(started);
    // The stored 0 x 0 took the picture's own size, which gave the first size option.
    QCOMPARE(QSize(w.form->state().xx, w.form->state().yy), QSize(640, 480));
    QCOMPARE(w.form->state().chk, 1);
    QCOMPARE(w.form->currentFile(), red);
    QCOMPARE(w.titles, QStringList{red + QStringLiteral("(640x480)")});
}

void TestPictureLoading::wordsDuringStartUpComeAfterIt()
{
    TestPlatform probe;
    const QString red = writePicture(probe.path(QStringLiteral("red.bmp")), solidPicture(64, 48, Qt::red));
    const QString blue = writePicture(probe.path(QStringLiteral("blue.bmp")), solidPicture(64, 48, Qt::blue));
    Window w({red});
    w.gate.hold(red);
    w.form->Form_Load();
    QTRY_VERIFY(w.gate.begun(red));
    // A later start hands its words over while start-up still waits for its picture: they do not
    // replace it, they follow it.
    w.form->takeCommandLine({blue});
    QVERIFY(!w.gate.begun(blue));
    w.gate.release(red);
    QTRY_COMPARE(w.form->currentFile(), blue);
    QTRY_VERIFY(!w.form->isLoadingPicture());
    QCOMPARE(entriesOf(w.form->Combo1), (QStringList{red, blue}));
    QCOMPARE(w.titles.size(), 2);
    QVERIFY(w.titles.first().startsWith(red));
}

// Commands given while a picture decodes that fails act on nothing: not on the picture before it.
void TestPictureLoading::commandsForAPictureThatNeverComesAreDropped()
{
    Window w;
    w.form->Form_Load();
    const QString red = w.picture(QStringLiteral("red.bmp"), Qt::red);
    w.form->AddComboList(red);
    w.form->GetFile(red);
    QTRY_VERIFY(!w.form->isLoadingPicture());
    const QString junk = w.tp.path(QStringLiteral("junk.jpg"));
    writeFile(junk, "no picture");
    w.gate.hold(junk);
    w.form->AddComboList(junk);
    w.form->GetFile(junk);
    QTRY_VERIFY(w.gate.begun(junk));
    w.form->IDM_DELETE->trigger();
    w.form->SetBtn->click();

    w.gate.release(junk);
    QTRY_VERIFY(!w.form->isLoadingPicture());
    QCOMPARE(entriesOf(w.form->Combo1), QStringList{red});
    QVERIFY(w.tp.desktop.requests.isEmpty());
}

// A pick that replaces the picture being decoded takes over the commands that waited for it: they
// never act on the picture shown before both.
void TestPictureLoading::commandsWaitForTheNewestPick()
{
    Window w;
    w.form->Form_Load();
    const QString red = w.picture(QStringLiteral("red.bmp"), Qt::red);
    const QString blue = w.picture(QStringLiteral("blue.bmp"), Qt::blue);
    const QString green = w.picture(QStringLiteral("green.bmp"), Qt::green);
    w.form->AddComboList(red);
    w.form->GetFile(red);
    QTRY_VERIFY(!w.form->isLoadingPicture());
    w.gate.hold(blue);
    w.form->AddComboList(blue);
    w.form->GetFile(blue);
    QTRY_VERIFY(w.gate.begun(blue));
    w.form->SetBtn->click();
    w.form->AddComboList(green);
    w.form->GetFile(green);
    QVERIFY(w.tp.desktop.requests.isEmpty());

    QTRY_VERIFY(!w.form->isLoadingPicture());
    QCOMPARE(w.tp.desktop.requests, QStringList{w.form->wallpaperFile()});
    QCOMPARE(QImage(w.form->wallpaperFile()).pixelColor(160, 120), QColor(Qt::green));
    w.gate.release(blue);
}

// A photo held encoded is decoded again at the scale a new size needs, away from the window's
// thread: the window answers meanwhile, and a picture handed back meanwhile takes its place after.
void TestPictureLoading::newSizeIsDecodedAwayFromTheWindow()
{
    Window w;
    w.form->Form_Load();
    const QString photo = writePicture(w.tp.path(QStringLiteral("photo.jpg")), solidPicture(4000, 3000, Qt::blue));
    const QString green = w.picture(QStringLiteral("green.bmp"), Qt::green);
    w.form->AddComboList(photo);
    w.form->GetFile(photo);
    QTRY_VERIFY(!w.form->isLoadingPicture());

    // Green is decoded once the window answers, so that it is handed back while the photo decodes.
    bool answered = false;
    QTimer::singleShot(0, w.form.get(), [&] {
        answered = true;
        w.gate.release(green);
    });
    w.gate.hold(green);
    w.form->AddComboList(green);
    w.form->GetFile(green);
    w.form->state().xx = 2000;
    w.form->state().yy = 1500;
    w.form->SizeChange();
    QVERIFY(answered);
    QCOMPARE(w.form->Picture2->snapshot().size(), QSize(2000, 1500));

    QTRY_COMPARE(w.form->currentFile(), green);
    QCOMPARE(w.form->Picture2->snapshot().pixelColor(1000, 750), QColor(Qt::green));
}

QTEST_MAIN(TestPictureLoading)
#include "tst_picture_loading.moc"
