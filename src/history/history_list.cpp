/*
 * Keeps the history entries in a combo box and the same texts in search indexes, and changes both
 * sides together. During a batch, appended entries are indexed at once but wait in m_pending;
 * flush moves them into the box before work that depends on row numbers. Changes to the box run
 * under an EditTextKeeper, which puts the edit text back at the end of its scope. The case-folded
 * index is built by the first query that ignores case and is dropped by clear and replaceAll.
 */
#include "history/history_list.h"

#include "history/text_order.h"

#include <QComboBox>

namespace {

// Restores the edit text when the list changes under it, without this counting as a pick.
class EditTextKeeper {
public:
    explicit EditTextKeeper(QComboBox *box)
        : m_box(box)
        , m_text(box->currentText())
    {
    }
    ~EditTextKeeper()
    {
        if (m_box->currentText() != m_text)
            m_box->setEditText(m_text);
    }

private:
    QComboBox *m_box;
    QString m_text;
};

} // namespace

HistoryList::HistoryList(QComboBox *box)
    : m_box(box)
{
}

QString HistoryList::folded(const QString &text) const
{
    if (text != m_lastText) {
        m_lastText = text;
        m_lastKey = text.toCaseFolded();
    }
    return m_lastKey;
}

void HistoryList::index(const QString &text)
{
    m_exact.insert(text);
    if (m_hasFolded)
        m_folded.insert(folded(text));
}

void HistoryList::flush()
{
    if (m_pending.isEmpty())
        return;
    EditTextKeeper keep(m_box);
    m_box->addItems(m_pending);
    m_pending.clear();
}

int HistoryList::count() const { return m_box->count() + int(m_pending.size()); }

QString HistoryList::entry(int index) const
{
    const int inBox = m_box->count();
    // With 5 rows in the box and 2 entries waiting, index 6 reads m_pending.at(1).
    if (index >= inBox && index - inBox < m_pending.size())
        return m_pending.at(index - inBox);
    return m_box->itemText(index);
}

QStringList HistoryList::entries() const
{
    QStringList texts = m_pending;
    if (!texts.isEmpty())
        return entriesInBox() + texts;
    return entriesInBox();
}

QStringList HistoryList::entriesInBox() const
{
    QStringList texts;
    texts.reserve(m_box->count());
    for (int i = 0; i < m_box->count(); ++i)
        texts << m_box->itemText(i);
    return texts;
}

void HistoryList::append(const QString &text)
{
    // Has to come before the text is added: only a list that was empty is known to be sorted
    // afterwards, as nothing is compared here.
    m_sorted = count() == 0;
    index(text);
    if (m_batching) {
        m_pending << text;
        return;
    }
    // Qt makes the first item added to an empty box current and shows its text, which the keeper
    // undoes.
    EditTextKeeper keep(m_box);
    m_box->addItem(text);
}

void HistoryList::removeExact(const QString &text)
{
    // Most calls end here.
    if (!m_exact.contains(text))
        return;
    flush();
    EditTextKeeper keep(m_box);
    // After a removal the next entry slides into row i, so i moves on only past rows that stay.
    // Each removed row takes one copy out of the indexes, matching the one that index put in.
    for (int i = 0; i < m_box->count();) {
        if (m_box->itemText(i) == text) {
            m_box->removeItem(i);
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
    m_pending.clear();
    EditTextKeeper keep(m_box);
    m_box->clear();
    m_exact.clear();
    m_folded.clear();
    m_hasFolded = false;
    m_sorted = true;
}

bool HistoryList::hasEntryBeginningWith(const QString &text, bool ignoreCase) const
{
    if (!ignoreCase)
        return m_exact.hasTextBeginningWith(text);
    if (!m_hasFolded) {
        for (const QString &entry : entries())
            m_folded.insert(folded(entry));
        m_hasFolded = true;
    }
    return m_folded.hasTextBeginningWith(folded(text));
}

void HistoryList::replaceAll(const QStringList &texts, bool sorted)
{
    m_pending.clear();
    EditTextKeeper keep(m_box);
    m_box->clear();
    m_box->addItems(texts);
    m_exact.clear();
    m_folded.clear();
    m_hasFolded = false;
    // m_hasFolded is already false, so this fills the exact index only.
    for (const QString &text : texts)
        index(text);
    m_sorted = sorted || texts.size() < 2;
}

void HistoryList::insertSorted(const QString &text)
{
    flush();
    int low = 0;
    int high = m_box->count();
    // Finds the first row that sorts after the text. With rows a, c, c, e and the text c, the
    // middle is row 2, then row 3, and low ends at 3.
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (compareTexts(m_box->itemText(middle), text) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    EditTextKeeper keep(m_box);
    m_box->insertItem(low, text);
    index(text);
}

QString HistoryList::editText() const { return m_box->currentText(); }

void HistoryList::setEditText(const QString &text)
{
    flush();
    m_box->setEditText(text);
}
