#pragma once

#include "platform/module1.h"

#include <QImage>
#include <QWidget>

class QLabel;

// The full-screen preview: the composed wallpaper at its real size, centred on a borderless window
// over the primary screen. It is made for one showing and deletes itself when closed; a double-click
// anywhere on it closes it, and so do Esc, Enter, Space and q.
class Form2 : public QWidget {
    Q_OBJECT
public:
    // Takes the snapshot as it is now; later changes of the canvas do not reach an open preview.
    Form2(const QImage &snapshot, QWidget *owner, const Module1 &module1 = systemModule1());

    // Shows the window modally above the owner and makes it the active window.
    void showPreview();

    QLabel *Picture1 = nullptr;

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Load(const QImage &snapshot);

    const Module1 &m_module1;
};
