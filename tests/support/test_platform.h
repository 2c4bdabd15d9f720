#pragma once

#include "platform/desktop/desktop_wallpaper.h"
#include "platform/dialog_service.h"
#include "platform/file_system.h"
#include "platform/help_viewer.h"
#include "platform/message_service.h"
#include "platform/module1.h"
#include "platform/platform.h"
#include "picture_support.h"

#include <QImage>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

class QComboBox;

// Dialogs that answer from a script: each call takes the next answer, nullopt meaning a cancel.
class FakeDialogs : public DialogService {
public:
    QList<std::optional<QString>> fileAnswers;
    QList<std::optional<QColor>> colorAnswers;
    QList<FileRequest> requests;
    QList<QColor> colorRequests; // the colour each colour dialog opened at

    std::optional<QString> openFile(QWidget *, const FileRequest &request) override;
    std::optional<QString> saveFile(QWidget *, const FileRequest &request) override;
    std::optional<QColor> chooseColor(QWidget *, const QColor &initial) override;
};

// Message boxes that record their texts and answer questions with `answer`.
class FakeMessages : public MessageService {
public:
    QStringList shown;
    bool answer = true;

    void inform(QWidget *, const QString &text) override { shown << text; }
    bool askYesNo(QWidget *, const QString &text) override
    {
        shown << text;
        return answer;
    }
};

// A fixed display size; windows are placed on the real (offscreen) screen.
class FakeModule1 : public QtModule1 {
public:
    QSize display{1280, 1024};
    // The monitors beside the primary, which has the display size.
    QList<Monitor> others;
    QSize displaySize() const override { return display; }
    QList<Monitor> monitors() const override
    {
        return QList<Monitor>{Monitor{QStringLiteral("PRIMARY"), QRect(QPoint(0, 0), display), true}} + others;
    }
};

// A desktop that records what it was asked to set, with the fill colours, and answers with `result`.
class FakeDesktop : public DesktopWallpaper {
public:
    QStringList requests;
    QList<QColor> fills;
    bool result = true;
    // What each monitor was handed at the last set.
    QList<MonitorBitmap> monitors;
    bool set(const QString &path, const QColor &fill) override
    {
        requests << path;
        fills << fill;
        return result;
    }
    bool setPerMonitor(const QString &path, const QColor &fill, const QList<MonitorBitmap> &given) override
    {
        monitors = given;
        return set(path, fill);
    }
};

// A help viewer that records the files it was asked to show.
class FakeHelpViewer : public HelpViewer {
public:
    QStringList requests;
    void showTopics(const QString &helpFile) override { requests << helpFile; }
};

// A platform for one test: the real file system, scripted dialogs and messages, a fixed display,
// and a fresh temporary program folder.
class TestPlatform {
public:
    TestPlatform();

    Platform platform(const QStringList &arguments = {});
    QString folder() const { return m_folder.path(); }
    QString path(const QString &name) const { return m_folder.filePath(name); }

    PosixFileSystem fileSystem;
    FakeDialogs dialogs;
    FakeMessages messages;
    FakeModule1 module1;
    FakeDesktop desktop;
    FakeHelpViewer help;

private:
    QTemporaryDir m_folder;
};

// The entries of a combo box's list, in order.
QStringList entriesOf(QComboBox *box);
