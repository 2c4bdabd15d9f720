#pragma once

#include <QString>
#include <QStringList>

#include <set>

class QComboBox;

// The entries of the history box. Every change keeps the box's edit text as it was: Qt's combo box
// rewrites it when an entry before the current one is removed or the list is cleared.
//
// Beside the box it keeps the entries case-folded in a sorted index, so the add rule's question "does
// an entry begin with this path, ignoring case?" costs a few comparisons however long the list is.
class HistoryList {
public:
    explicit HistoryList(QComboBox *box);

    int count() const;
    QString entry(int index) const;
    QStringList entries() const;
    void append(const QString &text);
    // Removes every entry equal to the text, letter case counting.
    void removeExact(const QString &text);
    void clear();

    // True when some entry begins with the text, letter case ignored.
    bool hasEntryBeginningWith(const QString &text) const;

    // Replaces the entries by the given ones in their order; `sorted` says they are in sorted order.
    void replaceAll(const QStringList &texts, bool sorted);
    // True while the entries are known to be in sorted order: after a sorted replaceAll, any number
    // of sorted inserts and removals keep it so.
    bool isSorted() const { return m_sorted; }
    // Puts the text into its sorted place, after the entries that sort equal to it; the list must be
    // in sorted order.
    void insertSorted(const QString &text);

    QString editText() const;
    void setEditText(const QString &text);

private:
    static QString folded(const QString &text) { return text.toCaseFolded(); }

    QComboBox *m_box;
    std::multiset<QString> m_index;
    bool m_sorted = true;
};
