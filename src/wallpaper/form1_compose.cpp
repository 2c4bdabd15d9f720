#include "main/form1.h"

#include "history/long_path.h"
#include "platform/canvas.h"
#include "platform/checked_int.h"
#include "platform/image_control.h"
#include "platform/picture_holder.h"
#include "wallpaper/composition.h"

#include <QAction>
#include <QPushButton>

#include <exception>

void Form1::GetFile(QString FN)
{
    if (FN.isEmpty())
        return;
    ChangeLongfile(FN, *m_platform.fileSystem);
    m_history.setEditText(FN);
    try {
        Picture1->load(FN);
        curfile = FN;
        Image1->setHidden(false);
        SetBtn->setEnabled(true);
        IDM_SAVE->setEnabled(true);
        IDM_CLEAR->setEnabled(true);
        IDM_DELETE->setEnabled(true);
    } catch (const std::exception &) {
        dropPicture(FN);
        return;
    }
    composeOrDrop(FN);
}

void Form1::composeOrDrop(const QString &path)
{
    try {
        SizeChange();
    } catch (const std::exception &) {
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
    Picture2->clear();
    // A stored size of 0 x 0 stands for "the picture's own size", which start-up fills in afterwards.
    if (!Picture1->hasPicture() || (xx == 0 && yy == 0))
        return;

    // The canvas's outer size in twips must fit 32 bits, as must every product below.
    checkedAdd(checkedMul(xx, 15), 30);
    checkedAdd(checkedMul(yy, 15), 30);
    Picture2->setDrawableSize(QSize(xx, yy));

    const QSize picture = Picture1->size();
    const DestinationRect destination = fitRectangle(picture.width() * 15.0, picture.height() * 15.0, xx, yy);
    Picture2->paintScaled(Picture1->picture(), QRectF(destination.x / 15.0, destination.y / 15.0,
                                                      destination.width / 15.0, destination.height / 15.0));

    const ThumbnailBox box = thumbnailBox(xx, yy);
    Image1->setBoxTwips(box.width, box.height, box.left, box.top);
    Image1->setPicture(Picture2->snapshot());
    setWindowTitle(titleText(curfile, xx, yy));
}
