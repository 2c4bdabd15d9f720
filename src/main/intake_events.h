#pragma once

#include <QObject>

class Form1;

// Hands the main window the events of its intake routes: Enter in the history box before Qt's own
// handling can pick a matching entry and rewrite the text, and every phase of a drag over one of
// the drop targets.
class IntakeEvents : public QObject {
    Q_OBJECT
public:
    explicit IntakeEvents(Form1 *form);

    // Makes the widget a drop target whose drags reach the main window's drop handlers.
    void addDropTarget(QWidget *target);
    // Routes Enter pressed in the widget to the history box's key handler.
    void watchEnter(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Form1 *m_form;
};
