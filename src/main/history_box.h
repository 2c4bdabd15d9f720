#pragma once

#include <QObject>
#include <QString>

class HistoryList;
class QComboBox;

// Shows the history list in the history box and keeps the box's edit text whatever happens to the
// list: Qt's combo box rewrites it when the first entry arrives, when an entry before the current
// one goes and when the list is cleared or replaced.
class HistoryBox : public QObject {
    Q_OBJECT
public:
    HistoryBox(QComboBox *box, HistoryList *list);

private:
    void keep();
    void restore();

    QComboBox *m_box;
    QString m_kept;
};
