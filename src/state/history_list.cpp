/*
 * Keeps the history entries as a list model together with prefix indexes that answer whether a
 * path is listed. Every change updates both the rows and the exact index, and the case-folded
 * index as well once it exists. Entries appended during a batch are indexed at once but become
 * rows only in flush(), which removal and sorted insertion call first so that they work on the
 * complete list.
 */
#include "state/history_list.h"

#include "state/text_order.h"

namespace {

// Case folding takes Qt a table lookup per character; most paths are plain ASCII, where folding is
// lowering A to Z, and a long history folds thousands of them at start-up.
QString caseFolded(const QString &text)
{
    // One character outside ASCII sends the whole text to Qt's folding; for pure ASCII both ways
    // give the same key, so keys from either can share an index.
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return text.toCaseFolded();
    QString key = text;
    for (QChar &c : key)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return key;
}

} // namespace

HistoryList::HistoryList(QObject *parent)
    : QAbstractListModel(parent)
{
}

QString HistoryList::folded(const QString &text) const
{
    // Before the first call both cached strings are empty, which is already the right answer for
    // an empty text.
    if (text != m_lastText) {
        m_lastText = text;
        m_lastKey = caseFolded(text);
    }
    return m_lastKey;
}

void HistoryList::addToIndex(const QString &text)
{
    m_exact.insert(text);
    if (m_hasFolded)
        m_folded.insert(folded(text));
}

void HistoryList::flush()
{
    if (m_pending.isEmpty())
        return;
    const int first = int(m_entries.size());
    // The last row is inclusive: 3 entries and 2 pending ones announce rows 3 to 4.
    beginInsertRows(QModelIndex(), first, first + int(m_pending.size()) - 1);
    // A history read at start-up arrives whole: it becomes the list without a second copy.
    if (m_entries.isEmpty())
        m_entries.swap(m_pending);
    else
        m_entries += m_pending;
    m_pending.clear();
    endInsertRows();
}

int HistoryList::count() const { return int(m_entries.size() + m_pending.size()); }

QString HistoryList::entry(int index) const
{
    const int shown = int(m_entries.size());
    if (index >= 0 && index < shown)
        return m_entries.at(index);
    if (index >= shown && index - shown < m_pending.size())
        return m_pending.at(index - shown);
    return QString();
}

QStringList HistoryList::entries() const
{
    if (m_pending.isEmpty())
        return m_entries;
    return m_entries + m_pending;
}

void HistoryList::append(const QString &text)
{
    // Must be asked before the text is added. A single entry is in order by itself; after any
    // further append the order is no longer known, as it is not compared here.
    m_sorted = count() == 0;
    addToIndex(text);
    if (m_batching) {
        m_pending << text;
        return;
    }
    const int row = int(m_entries.size());
    beginInsertRows(QModelIndex(), row, row);
    m_entries << text;
    endInsertRows();
}

void HistoryList::removeExact(const QString &text)
{
    // Most calls end here.
    if (!m_exact.contains(text))
        return;
    flush();
    // After a removal the next entry has moved to row i, so i advances only when nothing was
    // removed. The indexes lose one text per removed row, matching the one added for each entry.
    for (int i = 0; i < m_entries.size();) {
        if (m_entries.at(i) == text) {
            beginRemoveRows(QModelIndex(), i, i);
            m_entries.removeAt(i);
            endRemoveRows();
            m_exact.erase(text);
            if (m_hasFolded)
                m_folded.erase(folded(text));
        } else {
            ++i;
        }
    }
}

void HistoryList::clear()
{
    beginResetModel();
    m_pending.clear();
    m_entries.clear();
    m_exact.clear();
    m_folded.clear();
    m_hasFolded = false;
    m_sorted = true;
    endResetModel();
}

namespace {

// The path itself, or anything in the folder it names.
bool indexHoldsPathOrBelow(const PrefixIndex &index, const QString &path)
{
    if (path.endsWith(QLatin1Char('/')))
        return index.hasTextBeginningWith(path);
    return index.hasTextOrTextBeginningWith(path, QLatin1Char('/'));
}

} // namespace

bool HistoryList::hasEntryAtOrBelow(const QString &path, bool ignoreCase) const
{
    if (!ignoreCase)
        return indexHoldsPathOrBelow(m_exact, path);
    if (!m_hasFolded) {
        // Goes through entries() so that those waiting in a batch are included; from then on
        // addToIndex() keeps this index up to date.
        for (const QString &entry : entries())
            m_folded.insert(folded(entry));
        m_hasFolded = true;
    }
    return indexHoldsPathOrBelow(m_folded, folded(path));
}

void HistoryList::replaceAll(const QStringList &texts, bool sorted)
{
    beginResetModel();
    m_pending.clear();
    m_entries = texts;
    m_exact.clear();
    m_folded.clear();
    m_hasFolded = false;
    // With m_hasFolded just reset, this fills the exact index only; the folded one is rebuilt when
    // next needed.
    for (const QString &text : texts)
        addToIndex(text);
    m_sorted = sorted || texts.size() < 2;
    endResetModel();
}

void HistoryList::insertSorted(const QString &text)
{
    flush();
    int low = 0;
    int high = int(m_entries.size());
    // Entries before low sort at or before the text, those from high on sort after it. Inserting b
    // into a, b, b, c tries rows 2 and 3 and ends at row 3, behind its equals.
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (compareTexts(m_entries.at(middle), text) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    beginInsertRows(QModelIndex(), low, low);
    m_entries.insert(low, text);
    endInsertRows();
    addToIndex(text);
}

// Pending entries are left out, since views must not see rows that have not been announced.
int HistoryList::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_entries.size()); }

QVariant HistoryList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return m_entries.at(index.row());
}
