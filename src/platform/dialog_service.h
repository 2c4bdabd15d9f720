#pragma once

#include <QColor>
#include <QString>
#include <optional>

class QWidget;

// The modal open, save and colour dialogs. Each returns nullopt when the user cancels. Tests hand in
// a stand-in with scripted answers so that no test waits on a modal window.
class DialogService {
public:
    struct FileRequest {
        QString title;
        QString folder; // where the dialog opens
        QString filter; // Qt's "description (patterns);;..." form
        QString defaultSuffix;
    };

    virtual ~DialogService() = default;
    virtual std::optional<QString> openFile(QWidget *parent, const FileRequest &request) = 0;
    virtual std::optional<QString> saveFile(QWidget *parent, const FileRequest &request) = 0;
    virtual std::optional<QColor> chooseColor(QWidget *parent, const QColor &initial) = 0;
};

// Qt's own dialogs.
class QtDialogService : public DialogService {
public:
    std::optional<QString> openFile(QWidget *parent, const FileRequest &request) override;
    std::optional<QString> saveFile(QWidget *parent, const FileRequest &request) override;
    std::optional<QColor> chooseColor(QWidget *parent, const QColor &initial) override;
};
