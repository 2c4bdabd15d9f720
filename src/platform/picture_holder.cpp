#include "platform/picture_holder.h"

#include "platform/bmp_check.h"
#include "platform/picture_error.h"

#include <QFile>
#include <QImageReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens the path for reading only when it names a regular file. A named pipe would block the open
// until some writer came, and a device never ends; neither is a picture.
int openRegularFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty())
        return -1;
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A palette picture may use indices beyond its colour table (a bitmap with a short palette does);
// Qt then reads past the table when it scales or draws the picture. Such pixels show as black.
void padColourTable(QImage &picture)
{
    int needed = 0;
    if (picture.format() == QImage::Format_Indexed8)
        needed = 256;
    else if (picture.format() == QImage::Format_Mono || picture.format() == QImage::Format_MonoLSB)
        needed = 2;
    if (picture.colorCount() >= needed)
        return;
    QList<QRgb> table = picture.colorTable();
    table.resize(needed, qRgb(0, 0, 0));
    picture.setColorTable(table);
}

} // namespace

PictureHolder::PictureHolder(QObject *parent)
    : QObject(parent)
{
}

void PictureHolder::load(const QString &path)
{
    const int fd = openRegularFile(path);
    if (fd < 0)
        throw PictureError("cannot open the picture");
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw PictureError("cannot open the picture");
    }
    load(file);
}

void PictureHolder::load(QIODevice &device)
{
    if (!bmpDataComplete(device))
        throw PictureError("the bitmap is cut short");

    QImageReader reader(&device);
    // Photos from cameras and phones carry their orientation in EXIF; users expect them upright.
    reader.setAutoTransform(true);
    if (!reader.canRead())
        throw PictureError("not a picture");
    // Qt reports a top-down BMP with a negative height, so only the magnitudes count here.
    const QSize claimed = reader.size();
    const qint64 width = qAbs(qint64(claimed.width()));
    const qint64 height = qAbs(qint64(claimed.height()));
    // The reader refuses pictures beyond Qt's allocation limit itself; asking first avoids even
    // starting to decode one whose header claims an enormous size.
    const qint64 limitBytes = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (limitBytes > 0 && width * height * 4 > limitBytes)
        throw PictureError("the picture is too large");

    QImage picture;
    if (!reader.read(&picture) || picture.isNull())
        throw PictureError("the picture cannot be decoded");
    padColourTable(picture);
    m_picture = std::move(picture);
}
