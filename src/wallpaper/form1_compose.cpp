#include "main/form1.h"

#include "history/long_path.h"
#include "picture/canvas.h"
#include "picture/checked_int.h"
#include "widgets/busy_cursor.h"
#include "widgets/image_control.h"
#include "picture/picture_holder.h"
#include "wallpaper/composition.h"

#include <QAction>
#include <QPushButton>

#include <exception>

namespace {

// Where the picture goes on a canvas of xx × yy, in pixels with fractions.
QRectF destinationPixels(QSize picture, qint32 xx, qint32 yy)
{
    const DestinationRect destination = fitRectangle(picture.width() * 15.0, picture.height() * 15.0, xx, yy);
    return QRectF(destination.x / 15.0, destination.y / 15.0, destination.width / 15.0, destination.height / 15.0);
}

} // namespace

void Form1::GetFile(QString FN)
{
    if (FN.isEmpty())
        return;
    // A large photo takes a while to decode and scale.
    const BusyCursor busy;
    ChangeLongfile(FN, *m_platform.fileSystem);
    m_history.setEditText(FN);
    try {
        // The holder decodes the picture straight at the size this composition draws it.
        Picture1->load(FN, [this](QSize picture) {
            if (xx <= 0 || yy <= 0)
                return QSize();
            try {
                return Canvas::snappedRect(destinationPixels(picture, xx, yy)).size();
            } catch (const std::exception &) {
                // SizeChange meets the same fault and reports it where it always has.
                return QSize();
            }
        });
        curfile = FN;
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

void Form1::SizeChange()
{
    // A stored size of 0 x 0 stands for "the picture's own size", which start-up fills in afterwards.
    if (!Picture1->hasPicture() || (xx == 0 && yy == 0)) {
        Picture2->clear();
        return;
    }
    const BusyCursor busy;

    // The canvas's outer size in twips must fit 32 bits, as must every product below.
    checkedAdd(checkedMul(xx, 15), 30);
    checkedAdd(checkedMul(yy, 15), 30);
    // Clears the canvas to its background as well, whether or not the size changes.
    Picture2->setDrawableSize(QSize(xx, yy));

    const QRectF destination = destinationPixels(Picture1->size(), xx, yy);
    Picture2->paintScaled(Picture1->sourceFor(Canvas::snappedRect(destination).size()), destination);

    const ThumbnailBox box = thumbnailBox(xx, yy);
    Image1->setBoxTwips(box.width, box.height, box.left, box.top);
    Image1->setPicture(Picture2->snapshot());
    setWindowTitle(titleText(curfile, xx, yy));
}
