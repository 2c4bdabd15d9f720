/*
 * Takes picture paths into the main window from the open dialog, the history box and drag and
 * drop. Every route ends in GetFile; all but the choice of a list entry pass the path to
 * AddComboList first. One IntakeEvents object filters the events of several widgets and turns
 * Enter and drags into calls of the Form1 handlers, its return value deciding whether Qt still
 * handles the event itself.
 */
#include "main/form1.h"

#include "main/intake_events.h"
#include "platform/common_dialog.h"
#include "platform/drag_data.h"
#include "widgets/image_control.h"

#include <QAction>
#include <QComboBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <exception>

// The form is also the QObject parent, so the filter is deleted with it.
IntakeEvents::IntakeEvents(Form1 *form)
    : QObject(form)
    , m_form(form)
{
}

void IntakeEvents::addDropTarget(QWidget *target)
{
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

void IntakeEvents::watchEnter(QWidget *widget) { widget->installEventFilter(this); }

bool IntakeEvents::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Shift and the keypad flag are left out: the keypad's Enter carries the latter and must
        // still count, while Ctrl+Enter goes on to Qt.
        const auto chorded = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
        // The same filter sits on the buttons too, so the watched widget is checked; Enter there
        // stays with the button.
        if (enter && !(key->modifiers() & chorded)
            && (watched == m_form->Combo1 || watched == m_form->Combo1->lineEdit())) {
            m_form->Combo1_KeyPress(13);
            return true;
        }
        return false;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both phases.
        m_form->OLEDragOver(static_cast<QDragMoveEvent *>(event));
        return true;
    case QEvent::DragLeave:
        return true;
    case QEvent::Drop:
        m_form->OLEDragDrop(static_cast<QDropEvent *>(event));
        return true;
    default:
        return false;
    }
}

void Form1::connectHistoryHandlers()
{
    auto *events = new IntakeEvents(this);
    // Dropped URLs would otherwise be pasted into the edit text as words.
    Combo1->lineEdit()->setAcceptDrops(false);
    for (QWidget *target :
         {static_cast<QWidget *>(this), static_cast<QWidget *>(Frame1), static_cast<QWidget *>(Frame2),
          static_cast<QWidget *>(Image1), static_cast<QWidget *>(Combo1), static_cast<QWidget *>(SelBtn),
          static_cast<QWidget *>(SetBtn), static_cast<QWidget *>(DelBtn), static_cast<QWidget *>(ExitBtn)})
        events->addDropTarget(target);
    // Combo1 is already filtered as a drop target; installing the same filter again moves it
    // rather than doubling it, so an event arrives once.
    events->watchEnter(Combo1);
    events->watchEnter(Combo1->lineEdit());

    connect(SelBtn, &QPushButton::clicked, this, &Form1::SelBtn_Click);
    connect(IDM_OPEN, &QAction::triggered, this, &Form1::SelBtn_Click);
    connect(Combo1, &QComboBox::activated, this, [this](int index) {
        // Combo1_Click loads the edit text and not the index, so the text must match the chosen
        // entry first.
        if (index >= 0 && Combo1->currentText() != Combo1->itemText(index))
            setEditText(Combo1->itemText(index));
        Combo1_Click();
    });
    // The action has already toggled its mark when this runs: on means it was off and sorts now.
    connect(IDM_SORT, &QAction::triggered, this, [this](bool marked) {
        if (marked)
            SortComboList();
    });
    // Both wait for a picture being decoded; removing the entry acts on that picture, clearing the
    // list does not.
    connect(IDM_DELETE, &QAction::triggered, this, [this] { whenLoaded([this] { IDM_DELETE_Click(); }, true); });
    connect(IDM_CLEAR, &QAction::triggered, this, [this] { whenLoaded([this] { IDM_CLEAR_Click(); }, false); });
}

void Form1::SelBtn_Click()
{
    // Any failure ends the command quietly; what was done before it stays done.
    try {
        CommonDialog1->ShowOpen();
        const QString name = CommonDialog1->FileName;
        if (name.isEmpty())
            return;
        AddComboList(name);
        GetFile(name);
    } catch (const std::exception &) {
    }
}

void Form1::Combo1_KeyPress(int KeyAscii)
{
    if (KeyAscii != 13 || editText().isEmpty())
        return;
    // Adding may sort the list, which clears the box but puts its text back, so the second
    // editText() gives the same path.
    AddComboList(editText());
    GetFile(editText());
}

void Form1::Combo1_Click() { GetFile(editText()); }

void Form1::OLEDragOver(QDragMoveEvent *event)
{
    // A source that offers only a move is refused, even when it carries files.
    if (offersFileList(event->mimeData()) && (event->possibleActions() & Qt::CopyAction)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    }
}

void Form1::OLEDragDrop(QDropEvent *event)
{
    if (!offersFileList(event->mimeData())) {
        event->ignore();
        return;
    }
    const QStringList files = droppedFiles(event->mimeData());
    const SharingLookups sharing(*this);
    for (const QString &file : files)
        AddComboList(file);
    // Dropping a, b and c offers all three to the history and loads c, even if c was listed
    // already.
    GetFile(files.isEmpty() ? QString() : files.last());
    if (event->possibleActions() & Qt::CopyAction) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}
