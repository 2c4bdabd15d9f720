#include "main/form1.h"

#include "main/start_picture.h"
#include "base/step_times.h"
#include "state/long_path.h"
#include "picture/canvas.h"
#include "widgets/busy_cursor.h"
#include "widgets/image_control.h"
#include "picture/picture_holder.h"
#include "state/composition.h"

#include <QAction>
#include <QEventLoop>
#include <QPushButton>

#include <exception>
#include <memory>
#include <thread>

void Form1::GetFile(QString FN)
{
    if (FN.isEmpty())
        return;
    ChangeLongfile(FN, pathLookups());
    setEditText(FN);
    // The holder decodes the picture straight at the size this composition draws it.
    m_loader->start(FN, QSize(m_state.xx, m_state.yy), drawSizeFor(m_state.xx, m_state.yy));
    showLoadingLater();
    if (m_platform.picturesWait)
        m_loader->wait();
}

bool Form1::isLoadingPicture() const { return m_loader->isLoading() || m_arrivedWhileComposing; }

void Form1::waitForPicture() { m_loader->wait(); }

void Form1::pictureArrived(PictureLoader::Outcome outcome)
{
    if (m_composing) {
        m_arrivedWhileComposing = std::make_shared<PictureLoader::Outcome>(std::move(outcome));
        return;
    }
    endLoading();
    {
        const BusyCursor busy;
        const QString &FN = outcome.path;
        if (!outcome.picture) {
            // The window stays silent, as it always has; the reason goes to standard error.
            qWarning("cannot load %s: %s", qUtf8Printable(FN), outcome.error.c_str());
            dropPicture(FN);
            // Those commands were given for a picture that never came, not for the one before it.
            std::erase_if(m_waiting, [](const WaitingCommand &waiting) { return waiting.onPicture; });
        } else {
            PictureHolder *loaded = outcome.picture.release();
            loaded->setObjectName(QStringLiteral("Picture1"));
            loaded->setParent(this);
            delete Picture1;
            Picture1 = loaded;
            m_drawn = std::move(outcome.drawn);
            m_state.curfile = FN;
            Image1->setHidden(false);
            SetBtn->setEnabled(true);
            IDM_SAVE->setEnabled(true);
            IDM_CLEAR->setEnabled(true);
            IDM_DELETE->setEnabled(true);
            composeOrDrop(FN);
            m_drawn = QImage();
        }
    }
    runWaitingCommands();
}

void Form1::whenLoaded(std::function<void()> command, bool onPicture)
{
    if (!isLoadingPicture() && m_waiting.empty()) {
        command();
        return;
    }
    m_waiting.push_back({onPicture, std::move(command)});
}

void Form1::runWaitingCommands()
{
    while (!m_waiting.empty() && !isLoadingPicture()) {
        std::function<void()> command = std::move(m_waiting.front().run);
        m_waiting.pop_front();
        command();
    }
}

void Form1::composeOrDrop(const QString &path)
{
    try {
        SizeChange();
    } catch (const std::exception &error) {
        qWarning("cannot compose %s: %s", qUtf8Printable(path), error.what());
        dropPicture(path);
    }
}

QImage Form1::sourceAway(QSize drawn)
{
    QImage source;
    std::exception_ptr failure;
    QEventLoop loop;
    // Nothing takes the held picture's place while the thread works on it; user input waits too.
    m_composing = true;
    std::thread worker([&] {
        try {
            source = Picture1->sourceFor(drawn);
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The program's end quits every loop at once; the picture is still the thread's until it ends.
    worker.join();
    m_composing = false;
    if (m_arrivedWhileComposing)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (const std::shared_ptr<PictureLoader::Outcome> arrived = std::move(m_arrivedWhileComposing))
                    pictureArrived(std::move(*arrived));
            },
            Qt::QueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
    return source;
}

void Form1::dropPicture(const QString &path)
{
    // The picture stays out of the history until it can be loaded; nothing is shown to the user.
    Image1->setHidden(true);
    m_history.removeExact(path);
    CheckList();
}

void Form1::setCanvasBackColor(ColorValue color) { Picture2->setBackColor(color); }

void Form1::SizeChange()
{
    // A stored size of 0 x 0 stands for "the picture's own size", which start-up fills in afterwards.
    if (!Picture1->hasPicture() || (m_state.xx == 0 && m_state.yy == 0)) {
        Picture2->clear();
        return;
    }
    const BusyCursor busy;

    requireComposableSize(m_state.xx, m_state.yy);
    // Clears the canvas to its background as well, whether or not the size changes.
    {
        const StepTimes::Scope timing("canvas: size and fill");
        Picture2->setDrawableSize(QSize(m_state.xx, m_state.yy));
    }

    const QRectF destination = destinationPixels(Picture1->size(), m_state.xx, m_state.yy);
    QImage source;
    {
        const StepTimes::Scope timing("picture at the drawn size");
        const QSize drawn = Canvas::snappedRect(destination).size();
        if (!m_drawn.isNull() && m_drawn.size() == drawn)
            source = std::move(m_drawn);
        else
            source = sourceAway(drawn);
        m_drawn = QImage();
    }
    {
        const StepTimes::Scope timing("canvas: paint the picture");
        Picture2->paintScaled(source, destination);
    }

    const StepTimes::Scope timing("thumbnail");
    const ThumbnailBox box = thumbnailBox(m_state.xx, m_state.yy);
    Image1->setBoxTwips(box.width, box.height, box.left, box.top);
    Image1->setPicture(Picture2->snapshot());
    setWindowTitle(titleText(m_state.curfile, m_state.xx, m_state.yy));
}
