#include "main/history_box.h"

#include "state/history_list.h"

#include <QComboBox>

HistoryBox::HistoryBox(QComboBox *box, HistoryList *list)
    : QObject(box)
    , m_box(box)
{
    box->setModel(list);
    // Connected after the box's own handling of the same signals, so the text comes back after the
    // box has rewritten it.
    connect(list, &HistoryList::rowsAboutToBeInserted, this, &HistoryBox::keep);
    connect(list, &HistoryList::rowsAboutToBeRemoved, this, &HistoryBox::keep);
    connect(list, &HistoryList::modelAboutToBeReset, this, &HistoryBox::keep);
    connect(list, &HistoryList::rowsInserted, this, &HistoryBox::restore);
    connect(list, &HistoryList::rowsRemoved, this, &HistoryBox::restore);
    connect(list, &HistoryList::modelReset, this, &HistoryBox::restore);
}

void HistoryBox::keep() { m_kept = m_box->currentText(); }

void HistoryBox::restore()
{
    // Changing the text only when the box changed it keeps its change handling from running for nothing.
    if (m_box->currentText() != m_kept)
        m_box->setEditText(m_kept);
}
