#pragma once

#include <QList>
#include <QString>

class QAbstractButton;
class QFont;
class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;

// What a control must show in full, measured in the font it shows, beside the room its designed
// place gives it at the design font (9 points at 96 dpi), in the design's pixels.
struct TextRoom {
    double needed = 0;
    double room = 1;
};

// The width of a push button's caption inside its frame, of a radio button's beside its mark, of a
// label's up to where the control it names begins, of a number box's text left of its spinner (with
// the caret); a group's title above the text of its first row.
TextRoom buttonRoom(const QAbstractButton *button);
TextRoom labelRoom(const QLabel *label, int width);
// A number box's text, once narrowed as far as condenseText may.
TextRoom numberBoxRoom(const QLineEdit *box, const QString &widest, int width);
// A text that may be narrowed, in a room that keeps `overhead` pixels besides the text.
TextRoom narrowedRoom(const QWidget *control, const QString &text, int width, int overhead);
TextRoom groupTitleRoom(const QGroupBox *group, const QWidget *firstRow);
// A text's height in a control of the given designed height, inside a frame of that many pixels.
TextRoom textHeightRoom(const QWidget *control, int frame);

// How much larger than designed a window's controls are laid out: as much larger as its font is
// than the design font, and more where a text would not fit. Never below 1: at the design font the
// designed places and sizes hold.
double layoutScale(const QFont &font, const QList<TextRoom> &rooms);

// Places and sizes every control of a container, and of the frames in it, at the scale: a control
// designed at x, y, w, h stands at x·s, y·s with the size w·s, h·s, rounded to whole pixels so that
// edges that met still meet. Fixed-size containers keep being fixed at their new size.
void scaleLayout(QWidget *container, double scale);

// A control's letters narrowed (never lowered) just enough for a text to fit the width, at most to
// four fifths; nothing changes when it fits. For a number box, its widest number left of the given
// width (where its spinner begins).
void condenseText(QWidget *control, const QString &text, int width);
void condenseNumberBox(QLineEdit *box, const QString &widest, int width);

// How much the letters of a number box may be narrowed.
constexpr double NarrowestLabel = 0.8;

// The width a text box has for its text without scrolling: inside its frame and Qt's own margins,
// with room for the caret.
int textWidthOf(const QLineEdit *box);
