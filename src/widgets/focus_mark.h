#pragma once

#include <QWidget>

// A frame in the highlight colour over a control while it has the keyboard focus, for controls whose
// style shows no focus of their own (scroll bars, the spinners). It covers the control, takes no
// input and follows the control's size; the control owns it.
class FocusMark : public QWidget {
    Q_OBJECT
public:
    explicit FocusMark(QWidget *control);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
