#pragma once

#include "base/color_value.h"

#include <QObject>
#include <QString>

class DialogService;
class QWidget;

// An invisible dialog control that remembers what was last confirmed in it: FileName and Color keep
// their values when the user cancels. FileName starts empty and Color at black.
class CommonDialog : public QObject {
    Q_OBJECT
public:
    CommonDialog(DialogService &service, QWidget *parentWindow, QObject *parent = nullptr);

    QString DialogTitle;
    QString Filter;     // "description|patterns|description|patterns", patterns joined by ";"
    QString DefaultExt; // ".bmp"
    QString InitDir;
    QString FileName;
    ColorValue Color = 0;

    void ShowOpen();
    void ShowSave();
    // Opens at Color; true when the user confirmed a colour, which Color then holds.
    bool ShowColor();

    // The filter in Qt's "description (patterns);;..." form, patterns matched regardless of case.
    static QString qtFilter(const QString &filter);

    // Where a file dialog opens when nothing was chosen in it yet: the user's pictures folder as the
    // desktop names it (XDG_PICTURES_DIR), when it exists, else the home folder.
    static QString picturesFolder();

private:
    QString startFolder() const;

    DialogService &m_service;
    QWidget *m_parentWindow;
};
