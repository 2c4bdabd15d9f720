#pragma once

class QLineEdit;

// Sets a text box up for numbers typed with any input method: the input method is asked for plain
// digits, and full-width letters and digits that one commits all the same (a Japanese input method
// in its usual mode types "１２８０") arrive in the box as their plain forms ("1280"). What is typed
// or pasted otherwise stays as it is, so the box's number conversions see what they always saw.
void makeNumberBox(QLineEdit *box);
