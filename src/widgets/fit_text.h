#pragma once

#include <QList>
#include <QString>

class QLineEdit;
class QWidget;

// The widest text a control must show in full, and the width it has for it.
struct TextRoom {
    QWidget *widget = nullptr;
    QString text;
    int width = 0;
};

// Gives the controls one font in which every text fits its room, so that controls of a fixed size
// never clip their texts: their own font when it fits; otherwise the same letters condensed (as
// Japanese print narrows a line, down to three quarters of their width), and only then smaller.
void fitTexts(const QList<TextRoom> &rooms);

// The width a text box has for its text without scrolling: inside its frame and Qt's own margins,
// with room for the caret.
int textWidthOf(const QLineEdit *box);
