#pragma once

#include "picture/colour_stage.h"

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class ArrivingBytes;
class QIODevice;

// The hidden picture box that holds the loaded picture. The composition always reads from here, so
// recomposing works after the file has gone.
//
// A JPEG is held as its encoded bytes and decoded at the size each composition needs, scaled with a
// Lanczos filter while it is decoded, so that the decoded picture is never held whole (see
// jpeg_scaler.h); where the decoder's own scaling in the frequency domain can do part of the work
// (the picture at least four times the drawn size) it does. Other formats are held decoded, a GIF
// with its colour table (a byte a pixel).
class PictureHolder : public QObject {
    Q_OBJECT
public:
    // Given the picture's size, the size it is going to be drawn at; an invalid size when unknown.
    using DrawSize = std::function<QSize(QSize)>;

    explicit PictureHolder(QObject *parent = nullptr);

    // Loads a BMP, GIF, JPEG, PNG, WebP, TIFF, HEIC, AVIF or JPEG XL file (the first frame or page),
    // told apart by its first bytes, upright, in sRGB, at 8 bits per channel; other kinds Qt's readers
    // recognise by their content load as well. Raises PictureError and keeps the previous picture
    // when the file is missing, is not a regular file, is no picture, is cut short or damaged, or
    // needs more memory than can be had (see picture_memory.h). With drawSize, the picture is decoded
    // once for that size right away, which both checks the file and prepares the next sourceFor().
    void load(const QString &path, const DrawSize &drawSize = {});
    // The same for a picture already open for reading; the device must know its size and seek.
    void load(QIODevice &device, const DrawSize &drawSize = {});

    // Makes the picture `loaded` holds this holder's, leaving `loaded` empty. A holder that nothing
    // else uses may be loaded on a worker thread (start-up can decode the picture while the window is
    // built) and its picture then taken here on the window's thread.
    void take(PictureHolder &loaded);

    bool hasPicture() const { return m_size.isValid() && !m_size.isEmpty(); }
    // The whole picture at its own size.
    const QImage &picture() const;
    QSize size() const { return m_size; }

    // The picture at the smallest size that still scales well to `size`: most JPEGs already scaled to
    // exactly `size`, the others decoded at a reduced scale, upright; other formats the whole picture.
    // Raises PictureError when the memory for it cannot be had.
    QImage sourceFor(QSize size) const;

private:
    void loadFrom(QIODevice &file, const DrawSize &drawSize);
    QImage decodedFor(QSize size) const;
    void holdWhole(QImage picture, const std::optional<ColourDescription> &colour);
    QImage inColour(QSize size) const;
    void loadJpeg(QIODevice &file, const DrawSize &drawSize);
    QImage decodeFor(QSize size, int *eighths) const;

    QSize m_size;
    // Only for JPEGs: the file's bytes and the turn its EXIF tag asks for.
    QByteArray m_encoded;
    QImageIOHandler::Transformations m_transformation = QImageIOHandler::TransformationNone;
    // Other formats: the picture itself. JPEGs: the whole picture, decoded only when asked for.
    mutable QImage m_picture;
    // JPEGs: the last reduced decode and its scale, so that recomposing at a similar size decodes nothing.
    mutable QImage m_source;
    mutable int m_sourceEighths = 0;
    // JPEGs: the picture as last drawn, so that composing again at the same size decodes nothing.
    mutable QImage m_drawn;
    // How the picture's colours become sRGB; the identity for most. Tagged pictures are converted
    // after they are scaled, at the size they are drawn, and kept as last converted; CMYK JPEGs are
    // converted as they are decoded (m_inks).
    ColourStage m_colour;
    ColourStage m_inks;
    mutable QImage m_coloured;
    mutable QImage m_wholeInColour;
    // While loading: the file's bytes as they arrive in m_encoded.
    const ArrivingBytes *m_arriving = nullptr;
};
