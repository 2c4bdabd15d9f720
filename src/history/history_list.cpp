#include "history/history_list.h"

#include <QComboBox>
#include <QSignalBlocker>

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

int HistoryList::count() const { return m_box->count(); }

QString HistoryList::entry(int index) const { return m_box->itemText(index); }

void HistoryList::append(const QString &text)
{
    EditTextKeeper keep(m_box);
    m_box->addItem(text);
}

void HistoryList::removeExact(const QString &text)
{
    EditTextKeeper keep(m_box);
    for (int i = 0; i < m_box->count();) {
        if (m_box->itemText(i) == text)
            m_box->removeItem(i);
        else
            ++i;
    }
}

void HistoryList::clear()
{
    EditTextKeeper keep(m_box);
    m_box->clear();
}

QString HistoryList::editText() const { return m_box->currentText(); }

void HistoryList::setEditText(const QString &text) { m_box->setEditText(text); }
