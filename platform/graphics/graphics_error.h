#pragma once

#include <stdexcept>

namespace Platform::Graphics {

// Rendering could not be done: no EGL or GL on the machine, a picture or font file that cannot be
// read, an image that cannot be written. The message is one line that says what and where.
class GraphicsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace Platform::Graphics
