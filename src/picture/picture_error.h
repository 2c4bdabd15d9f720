#pragma once

#include <stdexcept>

// Raised by the picture surfaces when a picture cannot be loaded, a canvas cannot be made or a
// bitmap cannot be written; the handler that started the work decides what the user sees.
class PictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
