#include "main/form1.h"

#include "main/size_option.h"
#include "platform/blanks.h"
#include "platform/canvas.h"
#include "platform/file_system.h"
#include "platform/module1.h"
#include "platform/picture_holder.h"

void Form1::Form_Load()
{
    const FileSystem &fileSystem = *m_platform.fileSystem;
    const QSize display = m_platform.module1->displaySize();

    r = g = b = 0;
    xx = yy = 0;

    wallfile = trimBlanks(m_platform.programFolder + QStringLiteral("/PV_saved.bmp"));
    inifile = trimBlanks(m_platform.programFolder + QStringLiteral("/Pellavo.ini"));

    if (!fileSystem.fileExists(inifile)) {
        curfile = wallfile;
        xx = display.width();
        yy = display.height();
    }

    if (fileSystem.fileExists(curfile)) {
        // A damaged settings file can hold components beyond a byte; the canvas takes the low 24 bits.
        Picture2->setBackColor(ColorValue(qint32(r) + 256 * qint32(g) + 65536 * qint32(b)) & 0xFFFFFFu);
        GetFile(curfile);
        if (xx == 0 && yy == 0) {
            xx = Picture1->size().width();
            yy = Picture1->size().height();
        }
    } else {
        xx = display.width();
        yy = display.height();
        m_history.setEditText(QString());
    }

    chk = sizeOptionFor(xx, yy);
    sx = xx;
    sy = yy;
    CheckList();
}
