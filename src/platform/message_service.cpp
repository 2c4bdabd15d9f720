/*
 * Shows modal boxes whose exec() returns only after the user has answered; closing the question
 * without choosing Yes counts as No.
 */
#include "platform/message_service.h"

#include "platform/program_info.h"

#include <QMessageBox>

void QtMessageService::inform(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, ProgramInfo::title(), text, QMessageBox::Ok, parent);
    box.exec();
}

bool QtMessageService::askYesNo(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, ProgramInfo::title(), text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}
