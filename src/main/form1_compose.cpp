#include "main/form1.h"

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
    // A large photo takes a while to decode and scale.
    const BusyCursor busy;
    ChangeLongfile(FN, pathLookups());
    setEditText(FN);
    try {
        // The holder decodes the picture straight at the size this composition draws it.
        Picture1->load(FN, [this](QSize picture) {
            if (m_state.xx <= 0 || m_state.yy <= 0)
                return QSize();
            try {
                return Canvas::snappedRect(destinationPixels(picture, m_state.xx, m_state.yy)).size();
            } catch (const std::exception &) {
                // SizeChange meets the same fault and reports it where it always has.
                return QSize();
            }
        });
        m_state.curfile = FN;
        Image1->setHidden(false);
        SetBtn->setEnabled(true);
        IDM_SAVE->setEnabled(true);
        IDM_CLEAR->setEnabled(true);
        IDM_DELETE->setEnabled(true);
    } catch (const std::exception &error) {
        // The window stays silent, as it always has; the reason goes to standard error.
        qWarning("cannot load %s: %s", qUtf8Printable(FN), error.what());
        dropPicture(FN);
        return;
    }
    composeOrDrop(FN);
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
        source = Picture1->sourceFor(Canvas::snappedRect(destination).size());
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
