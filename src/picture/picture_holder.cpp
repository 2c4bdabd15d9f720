#include "picture/picture_holder.h"

#include "base/step_times.h"
#include "picture/colour_description.h"
#include "picture/decoded_picture.h"
#include "picture/exif_orientation.h"
#include "picture/jpeg_decoder.h"
#include "picture/jpeg_inks.h"
#include "picture/jpeg_scaler.h"
#include "picture/lanczos.h"
#include "picture/picture_error.h"
#include "picture/picture_formats.h"
#include "picture/picture_memory.h"
#include "picture/qt_reader.h"

#include <QColorSpace>
#include <QFile>
#include <QImageReader>

#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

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

// The decoder's scale for a picture stored at `stored` that is to be drawn at `drawn` (both as
// stored). Lanczos needs some room to work; libjpeg's 3/8, 5/8 and 7/8 scales smear the colour of
// subsampled photos, so only the others are used. Decoding and scaling in one go (`streamed`) also
// leaves out 6/8: libjpeg makes 1, 2, 4 and 8 eighths with its SIMD code, 6/8 in plain C, slower
// than the whole picture; only a picture decoded to be held is smaller for it.
int eighthsFor(QSize stored, QSize drawn, bool streamed)
{
    for (const int eighths : {1, 2, 4, 6}) {
        if (streamed && eighths == 6)
            break;
        const double room = eighths <= 4 ? 2.0 : 1.0;
        if (stored.width() * eighths >= drawn.width() * room * 8
            && stored.height() * eighths >= drawn.height() * room * 8)
            return eighths;
    }
    return 8;
}

// Reads a file into a buffer of its size on a thread of its own, so that decoding can begin with the
// first bytes instead of after the last: reading a large photo costs about a twentieth of decoding it.
class FileFeed : public ArrivingBytes {
public:
    FileFeed(QIODevice &file, QByteArray &buffer)
        : m_file(file)
        , m_data(buffer.data())
        , m_size(buffer.size())
    {
        try {
            m_thread = std::thread([this] { read(); });
        } catch (const std::system_error &) {
            read(); // no thread to be had: read it all first
        }
    }
    ~FileFeed() override
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    FileFeed(const FileFeed &) = delete;
    FileFeed &operator=(const FileFeed &) = delete;

    qint64 waitFor(qint64 count) const override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_arrived.wait(lock, [&] { return m_in >= count || m_ended; });
        return m_in;
    }

    // Waits for the end; true when the whole file came.
    bool complete() const { return waitFor(m_size) == m_size; }

private:
    void read()
    {
        qint64 in = 0;
        while (in < m_size) {
            const qint64 got = m_file.read(m_data + in, std::min<qint64>(m_size - in, 1 << 20));
            if (got <= 0)
                break;
            in += got;
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_in = in;
            m_arrived.notify_all();
        }
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
        m_arrived.notify_all();
    }

    QIODevice &m_file;
    char *m_data;
    const qint64 m_size;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    qint64 m_in = 0;
    bool m_ended = false;
    std::thread m_thread;
};

} // namespace

PictureHolder::PictureHolder(QObject *parent)
    : QObject(parent)
{
}

void PictureHolder::load(const QString &path, const DrawSize &drawSize)
{
    const int fd = openRegularFile(path);
    if (fd < 0)
        throw PictureError("cannot open the picture");
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw PictureError("cannot open the picture");
    }
    load(file, drawSize);
}

void PictureHolder::load(QIODevice &file, const DrawSize &drawSize)
{
    const StepTimes::Scope timing("load the picture");
    try {
        loadFrom(file, drawSize);
    } catch (const std::bad_alloc &) {
        throw PictureError("no memory for the picture");
    }
}

void PictureHolder::loadFrom(QIODevice &file, const DrawSize &drawSize)
{
    // The first bytes say which decoder reads the file; its name says nothing.
    const PictureFormat &format = pictureFormatOf(file.peek(PictureFormatHeadBytes));
    if (!format.decode) {
        loadJpeg(file, drawSize);
        return;
    }
    // Where the file's own metadata says how its colours are meant, that is read here; the other
    // decoders give the picture's colour space.
    const std::optional<ColourDescription> colour = colourOfFile(format, file);
    holdWhole(format.decode(file, colour), colour);
}

void PictureHolder::holdWhole(QImage picture, const std::optional<ColourDescription> &colour)
{
    if (picture.isNull() || picture.size().isEmpty())
        throw PictureError("the picture cannot be decoded");
    padColourTable(picture);
    ColourStage stage(colour ? *colour : colourFromColourSpace(picture.colorSpace()));
    // An HDR picture still at its full depth (16-bit grey among them) is tone-mapped from all its
    // bits, at its own size.
    if (stage.isHdr() && (picture.depth() > 32 || picture.format() == QImage::Format_Grayscale16)) {
        picture = stage.toSrgb(picture);
        stage = ColourStage();
    }
    m_size = picture.size();
    m_picture = std::move(picture);
    m_colour = std::move(stage);
    m_inks = ColourStage();
    m_coloured = QImage();
    m_wholeInColour = QImage();
    m_encoded.clear();
    m_transformation = QImageIOHandler::TransformationNone;
    m_source = QImage();
    m_sourceEighths = 0;
    m_drawn = QImage();
}

void PictureHolder::loadJpeg(QIODevice &file, const DrawSize &drawSize)
{
    QImageReader probe(&file, "jpeg");
    // Photos from cameras and phones carry their orientation in EXIF; users expect them upright.
    probe.setAutoTransform(true);
    QSize decoded;
    const QSize stored = checkedSize(probe, &decoded);
    // Qt's reader reports no size for the JPEGs it cannot decode (12-bit ones).
    if (stored.width() <= 0 || stored.height() <= 0)
        throw PictureError("the JPEG cannot be decoded");
    const QImageIOHandler::Transformations transformation = probe.transformation();
    const QSize uprightSize = turnsSideways(transformation) ? stored.transposed() : stored;
    if (!file.seek(0) || file.size() <= 0)
        throw PictureError("cannot read the picture");
    // The file is held whole; a photo padded with gigabytes of anything else must not take them all.
    if (!memoryCanBeHad(file.size()))
        throw PictureError("the file is too large for the memory");

    // Decoding once here is what tells a damaged file from a good one, so the held picture only
    // changes for a file that decodes (and that could be read to its end).
    QSize first = drawSize ? drawSize(uprightSize) : QSize();
    if (!first.isValid() || first.isEmpty())
        first = uprightSize;
    PictureHolder loaded;
    {
        const StepTimes::Scope describing("colour: read the description");
        ColourStage colour(colourOfFile(jpegFormat(), file).value_or(ColourDescription()));
        (colour.takesInks() ? loaded.m_inks : loaded.m_colour) = std::move(colour);
    }
    loaded.m_size = uprightSize;
    loaded.m_encoded = QByteArray(file.size(), Qt::Uninitialized);
    loaded.m_transformation = transformation;
    {
        // The feed writes straight into the holder's own bytes, which nothing else shares.
        const FileFeed feed(file, loaded.m_encoded);
        loaded.m_arriving = &feed;
        const StepTimes::Scope decoding("read, decode and scale the JPEG");
        loaded.sourceFor(first);
        loaded.m_arriving = nullptr;
        if (!feed.complete())
            throw PictureError("cannot read the picture");
    }

    take(loaded);
}

void PictureHolder::take(PictureHolder &loaded)
{
    m_size = std::exchange(loaded.m_size, QSize());
    m_encoded = std::exchange(loaded.m_encoded, QByteArray());
    m_transformation = std::exchange(loaded.m_transformation, QImageIOHandler::TransformationNone);
    m_picture = std::exchange(loaded.m_picture, QImage());
    m_source = std::exchange(loaded.m_source, QImage());
    m_sourceEighths = std::exchange(loaded.m_sourceEighths, 0);
    m_drawn = std::exchange(loaded.m_drawn, QImage());
    m_colour = std::exchange(loaded.m_colour, ColourStage());
    m_inks = std::exchange(loaded.m_inks, ColourStage());
    m_coloured = std::exchange(loaded.m_coloured, QImage());
    m_wholeInColour = QImage();
}

const QImage &PictureHolder::picture() const
{
    if (!m_colour.isIdentity()) {
        if (m_wholeInColour.isNull() && hasPicture())
            m_wholeInColour = sourceFor(m_size);
        return m_wholeInColour;
    }
    if (m_picture.isNull() && !m_encoded.isEmpty())
        m_picture = sourceFor(m_size);
    return m_picture;
}

QImage PictureHolder::sourceFor(QSize size) const
{
    try {
        return m_colour.isIdentity() ? decodedFor(size) : inColour(size);
    } catch (const std::bad_alloc &) {
        throw PictureError("no memory for the picture");
    }
}

QImage PictureHolder::inColour(QSize size) const
{
    if (!hasPicture())
        return QImage();
    if (m_coloured.size() == size)
        return m_coloured;
    // Scaled first, so that the transform works on the pixels drawn, not on the whole picture.
    QImage source = decodedFor(size);
    if (source.size() != size) {
        source = lanczosScaled(source, size);
        if (source.isNull())
            throw PictureError("no memory to scale the picture");
    }
    {
        const StepTimes::Scope timing("colour: to sRGB");
        m_coloured = m_colour.toSrgb(source);
    }
    // The same picture in its stored colours is not needed again.
    m_drawn = QImage();
    return m_coloured;
}

QImage PictureHolder::decodedFor(QSize size) const
{
    if (!hasPicture())
        return QImage();
    if (m_encoded.isEmpty() || !m_picture.isNull())
        return m_picture;
    if (m_drawn.size() == size)
        return m_drawn;
    // A photo that shrinks is decoded and scaled in one go, straight at the drawn size, and turned
    // upright as its rows are made: turning the small result costs a fraction of turning the decoded
    // photo. One that grows is held decoded instead, which then takes less memory than the drawn
    // picture.
    const bool sideways = turnsSideways(m_transformation);
    const QSize stored = sideways ? m_size.transposed() : m_size;
    const QSize drawnAsStored = sideways ? size.transposed() : size;
    const int streamed = eighthsFor(stored, drawnAsStored, true);
    const QSize decoded = jpegScaledSize(stored, streamed);
    if (qint64(size.width()) * size.height() < qint64(decoded.width()) * decoded.height()) {
        QImage drawn = decodeJpegScaled(m_encoded, streamed, drawnAsStored, m_arriving, m_transformation);
        if (!drawn.isNull()) {
            m_drawn = std::move(drawn);
            return m_drawn;
        }
    }
    // The other ways of decoding need the whole file.
    if (m_arriving && m_arriving->waitFor(m_encoded.size()) != m_encoded.size())
        throw PictureError("cannot read the picture");
    int eighths = 0;
    QImage source = decodeFor(size, &eighths);
    if (eighths == 8 && m_picture.isNull())
        m_picture = source;
    m_source = source;
    m_sourceEighths = eighths;
    return source;
}

QImage PictureHolder::decodeFor(QSize size, int *eighths) const
{
    const QSize stored = turnsSideways(m_transformation) ? m_size.transposed() : m_size;
    const QSize drawnAsStored = turnsSideways(m_transformation) ? size.transposed() : size;
    *eighths = eighthsFor(stored, drawnAsStored, false);
    if (*eighths == m_sourceEighths && !m_source.isNull())
        return m_source;
    return upright(m_inks.isIdentity() ? decodeJpeg(m_encoded, *eighths) : decodeJpegInks(m_encoded, *eighths, m_inks),
                   m_transformation);
}
