#pragma once

#include <QString>

// The program's help viewer: shows a help file's contents, index and search in a window of its own.
class HelpViewer {
public:
    virtual ~HelpViewer() = default;
    // Opens the window on the file and returns at once; a missing or unreadable file is reported by the
    // window itself.
    virtual void showTopics(const QString &helpFile) = 0;
};
