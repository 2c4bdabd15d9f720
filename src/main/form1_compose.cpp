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
#include <QPushButton>

#include <exception>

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

bool Form1::isLoadingPicture() const { return m_loader->isLoading(); }

void Form1::waitForPicture() { m_loader->wait(); }

void Form1::pictureArrived(PictureLoader::Outcome outcome)
{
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
    if (!m_loader->isLoading() && m_waiting.empty()) {
        command();
        return;
    }
    m_waiting.push_back({onPicture, std::move(command)});
}

void Form1::runWaitingCommands()
{
    while (!m_waiting.empty() && !m_loader->isLoading()) {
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
            source = Picture1->sourceFor(drawn);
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
