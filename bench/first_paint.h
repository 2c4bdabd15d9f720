#pragma once

#include <QEvent>
#include <QObject>

#include <cstdlib>

// Ends the process once the first paint has reached the screen: the flush follows the paint events of
// the same repaint, before any queued call runs. Installed on the application, it sees every widget.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QMetaObject::invokeMethod(
                this, [] { std::_Exit(0); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};
