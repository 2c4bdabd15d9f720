#pragma once

#include <QPointer>
#include <QString>

class HelpWindow;

// The program's help viewer: shows a help file's contents, index and search in a window of its own.
class HelpViewer {
public:
    virtual ~HelpViewer() = default;
    // Opens the window on the file and returns at once; a missing or unreadable file is reported by the
    // window itself.
    virtual void showTopics(const QString &helpFile) = 0;
};

// The Qt Help viewer. One window serves the whole run; asking again raises it.
class QtHelpViewer : public HelpViewer {
public:
    QtHelpViewer() = default;
    ~QtHelpViewer() override;
    QtHelpViewer(const QtHelpViewer &) = delete;
    QtHelpViewer &operator=(const QtHelpViewer &) = delete;

    void showTopics(const QString &helpFile) override;

    HelpWindow *window() const;

private:
    QPointer<HelpWindow> m_window;
};
