#pragma once

#include <QImage>
#include <QObject>
#include <QString>

class QIODevice;

// The hidden picture box that holds the loaded picture. The composition always reads from here, so
// recomposing works after the file has gone.
class PictureHolder : public QObject {
    Q_OBJECT
public:
    explicit PictureHolder(QObject *parent = nullptr);

    // Loads a BMP, GIF (first frame) or JPEG file; raises PictureError and keeps the previous picture
    // when the file is missing, is not a regular file, is no picture, is cut short or claims a size
    // beyond the allocation limit.
    void load(const QString &path);
    // The same for a picture already open for reading; the device must know its size.
    void load(QIODevice &device);

    bool hasPicture() const { return !m_picture.isNull(); }
    const QImage &picture() const { return m_picture; }
    QSize size() const { return m_picture.size(); }

private:
    QImage m_picture;
};
