#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

// An image control that shows its picture stretched to its own box and reports clicks, and Enter or
// Space while it has the focus, as clicks. The picture is scaled once when it is set or the box
// changes, never on every paint.
class ImageControl : public QWidget {
    Q_OBJECT
public:
    explicit ImageControl(QWidget *parent = nullptr);

    void setPicture(const QImage &picture);
    const QImage &picture() const { return m_picture; }

    // Moves and resizes the box from values in twips (15 to a pixel), fractions allowed.
    void setBoxTwips(double width, double height, double left, double top);

    // How much larger than designed the window's controls are laid out (1 at the design font).
    void setLayoutScale(double scale) { m_layoutScale = scale; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rescale();

    QImage m_picture;
    QPixmap m_scaled;
    bool m_pressed = false;
    double m_layoutScale = 1;
};
