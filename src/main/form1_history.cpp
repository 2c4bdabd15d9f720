#include "main/form1.h"

#include "state/long_path.h"
#include "state/text_order.h"
#include "widgets/image_control.h"

#include <QAction>
#include <QComboBox>

void Form1::AddComboList(QString FN)
{
    bool ignoresCase = false;
    ChangeLongfile(FN, pathLookups(), &ignoresCase);
    if (FN.isEmpty())
        return;
    // Two names that differ in letter case only are two files, except on a file system that finds
    // a name in any case.
    if (m_history.hasEntryAtOrBelow(FN, ignoresCase))
        return;
    // While the mark is on the list stays sorted, so putting the path into its place gives the order
    // a full sort would, without sorting a long list on every add.
    if (IDM_SORT->isChecked() && m_history.isSorted()) {
        m_history.insertSorted(FN);
        return;
    }
    m_history.append(FN);
    if (IDM_SORT->isChecked())
        SortComboList();
}

void Form1::SortComboList()
{
    const QString text = editText();
    Combo2->clear();
    Combo2->addItems(sortedTexts(m_history.entries()));
    QStringList sorted;
    sorted.reserve(Combo2->count());
    for (int i = 0; i < Combo2->count(); ++i)
        sorted << Combo2->itemText(i);
    m_history.replaceAll(sorted, true);
    setEditText(text);
}

void Form1::IDM_DELETE_Click()
{
    setEditText(QString());
    Image1->setHidden(true);
    m_history.removeExact(m_state.curfile);
    CheckList();
}

void Form1::IDM_CLEAR_Click()
{
    m_history.clear();
    setEditText(QString());
    Image1->setHidden(true);
    CheckList();
}
