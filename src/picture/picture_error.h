#pragma once

#include <stdexcept>

// Raised by the picture surfaces when a picture cannot be loaded, a canvas cannot be made or a
// bitmap cannot be written; the handler that started the work decides what the user sees.
class PictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A bitmap file that could not be written, with the system's error number of the step that failed
// (0 when the system reported none), so that the user can be told why.
class BitmapSaveError : public PictureError {
public:
    BitmapSaveError(const char *what, int systemError)
        : PictureError(what)
        , m_systemError(systemError)
    {
    }
    int systemError() const { return m_systemError; }

private:
    int m_systemError;
};
