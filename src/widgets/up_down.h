#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class QToolButton;

// A spinner bound to a text box: its arrows step the number that stands in the box and write the
// result back as decimal digits, so the box's own change handling does the rest. It keeps no value
// of its own, and a disabled spinner does nothing.
class UpDown : public QWidget {
    Q_OBJECT
public:
    explicit UpDown(QWidget *parent = nullptr);

    void setBuddy(QLineEdit *buddy) { m_buddy = buddy; }
    QLineEdit *buddy() const { return m_buddy; }

    void setRange(qint32 minimum, qint32 maximum);
    qint32 minimum() const { return m_minimum; }
    qint32 maximum() const { return m_maximum; }
    void setStep(qint32 step) { m_step = step; }
    qint32 step() const { return m_step; }

    // One step up or down from the number in the box (the minimum when the box holds none),
    // clamped to the bounds.
    void stepUp() { stepBy(+1); }
    void stepDown() { stepBy(-1); }

    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void stepBy(int direction);

    QPointer<QLineEdit> m_buddy;
    QToolButton *m_up = nullptr;
    QToolButton *m_down = nullptr;
    qint32 m_minimum = 0;
    qint32 m_maximum = 10;
    qint32 m_step = 1;
};
