#pragma once

#include <QKeyEvent>

// Whether a key presses the focused control that acts like a button: Enter, Return or Space, with
// no modifier (the keypad's Enter comes with the keypad's own).
inline bool pressesButton(const QKeyEvent *event)
{
    const int key = event->key();
    return (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
           && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}
