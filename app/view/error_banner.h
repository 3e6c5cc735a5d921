#pragma once

// A banner across the top of the phone's picture that says what went wrong (a model that does
// not load), drawn into the picture only: the viewer's own screen and scene stay as they are, so
// a recording and its replay are the same.

#include <string>

namespace Platform::Graphics {
struct FrameScene;
}

namespace OrvantoApp {

// `scale` is the picture's size against the device's screen, as given to the capture.
void AddErrorBanner(Platform::Graphics::FrameScene& frame, const std::string& text, float scale);

} // namespace OrvantoApp
