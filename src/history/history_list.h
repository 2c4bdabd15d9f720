#pragma once

#include <QString>

class QComboBox;

// The entries of the history box. Every change keeps the box's edit text as it was: Qt's combo box
// rewrites it when an entry before the current one is removed or the list is cleared.
class HistoryList {
public:
    explicit HistoryList(QComboBox *box);

    int count() const;
    QString entry(int index) const;
    void append(const QString &text);
    // Removes every entry equal to the text, letter case counting.
    void removeExact(const QString &text);
    void clear();

    QString editText() const;
    void setEditText(const QString &text);

private:
    QComboBox *m_box;
};
