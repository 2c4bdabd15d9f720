#pragma once

#include "state/prefix_index.h"

#include <QAbstractListModel>
#include <QString>
#include <QStringList>

// The history list: the pictures the program knows, in their order. It is a list model, so the
// history box shows these very entries instead of a copy of its own; the box's edit text is the
// window's business.
//
// Beside the entries it keeps them in a sorted index, so the add rule's question "is this path, or
// a picture inside this folder, listed?" costs a few comparisons however long the list is. The entries
// case-folded get an index of their own the first time the question ignores case (a path on a FAT
// stick), and keep it from then on.
class HistoryList : public QAbstractListModel {
    Q_OBJECT
public:
    explicit HistoryList(QObject *parent = nullptr);

    int count() const;
    QString entry(int index) const;
    QStringList entries() const;
    void append(const QString &text);
    // Removes every entry equal to the text, letter case counting.
    void removeExact(const QString &text);
    void clear();

    // True when an entry is the path itself or lies below it as a folder: it equals the path or
    // goes on with "/" right after it. An entry that merely begins with the same characters
    // (a.jpg.orig beside a.jpg) is another file. Letter case counts unless ignoreCase.
    bool hasEntryAtOrBelow(const QString &path, bool ignoreCase) const;

    // Replaces the entries by the given ones in their order; `sorted` says they are in sorted order.
    void replaceAll(const QStringList &texts, bool sorted);
    // True while the entries are known to be in sorted order: after a sorted replaceAll, any number
    // of sorted inserts and removals keep it so.
    bool isSorted() const { return m_sorted; }
    // Puts the text into its sorted place, after the entries that sort equal to it; the list must be
    // in sorted order.
    void insertSorted(const QString &text);

    // While a batch is open, appended entries wait and reach the views in one step when it closes,
    // far cheaper for a long list; count() and entry() include them meanwhile.
    class Batch {
    public:
        explicit Batch(HistoryList &list)
            : m_list(list)
        {
            m_list.m_batching = true;
        }
        ~Batch()
        {
            m_list.m_batching = false;
            m_list.flush();
        }
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        HistoryList &m_list;
    };

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QString folded(const QString &text) const;
    void flush();
    void addToIndex(const QString &text);

    // What the views know; appended entries of an open batch wait in m_pending.
    QStringList m_entries;
    QStringList m_pending;
    PrefixIndex m_exact;
    mutable PrefixIndex m_folded;
    mutable bool m_hasFolded = false;
    bool m_sorted = true;
    bool m_batching = false;
    // The add rule folds a path to test it and again to append it; the second time comes from here.
    mutable QString m_lastText;
    mutable QString m_lastKey;
};
