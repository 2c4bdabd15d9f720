#pragma once

#include "platform/help_viewer.h"

#include <QPointer>

class HelpWindow;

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
