#pragma once

#include "state/program_state.h"

// What the settings dialog works on: the program's state record, which it reads when it loads and
// writes at Apply and OK (the size option at every option click), the canvas's background colour,
// which it hands over at Apply and OK too, and the composition that follows.
class EditedState {
public:
    virtual ~EditedState() = default;
    virtual ProgramState &state() = 0;
    virtual void setCanvasBackColor(ColorValue color) = 0;
    // Composes the wallpaper from the state as it stands; raises PictureError when it cannot.
    virtual void SizeChange() = 0;
};
