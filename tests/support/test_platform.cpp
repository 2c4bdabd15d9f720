/*
 * Answers the program's dialogs from lists queued by a test and assembles the Platform that hands
 * out those fakes. The Platform holds pointers into the TestPlatform, so that object must outlive
 * whatever uses them.
 */
#include "test_platform.h"

#include <QComboBox>

#include <QStandardPaths>

std::optional<QString> FakeDialogs::openFile(QWidget *, const FileRequest &request)
{
    requests << request;
    // Open and save dialogs draw from this one list, so answers are queued in call order; an
    // exhausted list counts as a cancel.
    return fileAnswers.isEmpty() ? std::nullopt : fileAnswers.takeFirst();
}

std::optional<QString> FakeDialogs::saveFile(QWidget *, const FileRequest &request)
{
    requests << request;
    return fileAnswers.isEmpty() ? std::nullopt : fileAnswers.takeFirst();
}

std::optional<QColor> FakeDialogs::chooseColor(QWidget *, const QColor &initial)
{
    colorRequests << initial;
    return colorAnswers.isEmpty() ? std::nullopt : colorAnswers.takeFirst();
}

// Test mode is process-wide and keeps standard paths away from the user's own settings.
TestPlatform::TestPlatform() { QStandardPaths::setTestModeEnabled(true); }

Platform TestPlatform::platform(const QStringList &arguments)
{
    Platform p;
    p.fileSystem = &fileSystem;
    p.dialogs = &dialogs;
    p.messages = &messages;
    p.module1 = &module1;
    p.desktop = &desktop;
    p.programFolder = m_folder.path();
    p.arguments = arguments;
    p.help = &help;
    // The routines are checked as they stand once they return; tests of the loading itself turn
    // this off.
    p.picturesWait = true;
    return p;
}

QStringList entriesOf(QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}
