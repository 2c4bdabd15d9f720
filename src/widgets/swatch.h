#pragma once

#include "base/color_value.h"

#include <QFrame>

// A borderless frame that shows one colour and reports clicks, and Enter or Space while it has the
// focus, as clicks. The colour is kept as given, so a system colour stays a system colour until
// something replaces it.
class Swatch : public QFrame {
    Q_OBJECT
public:
    explicit Swatch(QWidget *parent = nullptr);

    ColorValue backColor() const { return m_backColor; }
    void setBackColor(ColorValue color);

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    ColorValue m_backColor = SystemColor::MenuText;
    bool m_pressed = false;
};
