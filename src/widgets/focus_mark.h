#pragma once

#include <QFocusFrame>

class QAbstractButton;

// A frame two pixels wide in the palette's highlight colour (see colorFor) over a control while it
// has the keyboard focus, so that the focus shows clearly in every style and palette, also on
// controls whose style shows none (scroll bars, the spinners, the thumbnail, the swatch). It takes no
// input and follows the control's place, size and visibility. Over a control, it covers the control,
// which owns it; around one (a picture, whose colours may be the highlight's), it stands just outside
// the control in the control's parent. Being a focus frame, it stays out of what assistive
// technology reads.
class FocusMark : public QFocusFrame {
    Q_OBJECT
public:
    enum Placement { Over, Around };
    explicit FocusMark(QWidget *control, Placement placement = Over);

    static constexpr int Width = 2;
    // The colour it is drawn in for a palette.
    static QColor colorFor(const QPalette &palette);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool controlHasFocus() const;
    void follow();

    QWidget *m_control;
    Placement m_placement;
};

// Gives every control of a window that takes the focus a focus mark, once.
void markFocusOfControls(QWidget *window);
