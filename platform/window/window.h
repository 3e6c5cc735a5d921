#pragma once

// A desktop window that shows pictures of the phone's screen (GLFW, its own OpenGL context) and
// hands the user's mouse and keys to the host as plain events. Input given to Inject goes the
// same way as input from the window system, so scripted sessions take the paths real ones do.
// Main thread only; one window per process.

#include "platform/graphics/image.h"

#include <glm/vec2.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Platform::Window {

// The window cannot open: no display, no OpenGL on it. The message is one line.
class WindowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct InputEvent {
    enum class Kind { Button, Cursor, Scroll, Key, Close };
    Kind Type = Kind::Cursor;
    // Button: 0 left, 1 right, 2 middle.
    int Button = 0;
    // Button and Key: pressed (true) or released.
    bool Pressed = false;
    // Cursor and Button: window coordinates (pixels from the top-left). Scroll: the offsets.
    glm::dvec2 Position{0.0};
    // Key: "A".."Z", "0".."9", "Escape", "Space", "Tab", "Up", "Down", "Left", "Right",
    // "PageUp", "PageDown", "F1".."F12"; others are not passed on.
    std::string Key;
};

class Window {
public:
    // Opens a window of `size` (screen pixels). Throws WindowError.
    Window(glm::ivec2 size, const std::string& title);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void SetInputHandler(std::function<void(const InputEvent&)> handler);
    // Hands what the window system delivered since the last call to the input handler.
    void Poll();
    // Hands `event` to the input handler as if the window system had delivered it.
    void Inject(const InputEvent& event);
    // Files dropped onto the window: their paths, handed over in Poll; InjectDrop hands paths
    // the same way (scripts, tests).
    void SetDropHandler(std::function<void(const std::vector<std::string>&)> dropped);
    void InjectDrop(const std::vector<std::string>& paths);
    // The user asked to close the window (or a Close event was injected).
    bool CloseRequested() const;

    // What to do when the connection to the display breaks mid-session (the X server went
    // away): `lost` runs once, on the thread that noticed, and must make no window-system call;
    // then the process ends with status 2, since the window system cannot go on after it.
    // Without a handler the line "the display was lost" is written to standard error.
    void SetDisplayLostHandler(std::function<void()> lost);

    // The line of text drawn under the picture.
    void SetHelpLine(const std::string& text);
    // Draws `picture` scaled into the window above the help line (keeping its shape) and shows it.
    // With a swap interval of 1 (the default) showing it waits for the display's next refresh
    // where the display offers that (a virtual X server does not: the swap returns at once).
    void Present(const Graphics::Image& picture);
    // 1: each Present waits for a refresh of the display; 0: it shows the picture at once.
    void SetSwapInterval(int interval);
    // Returns at `deadline`: one timed sleep, no polling; at once when it has passed.
    static void WaitUntil(std::chrono::steady_clock::time_point deadline);

    // Where a window point falls on the picture: 0 to 1 across it from its top-left corner;
    // nothing when outside it.
    std::optional<glm::dvec2> ToPicture(glm::dvec2 window) const;
    // The window point of a picture point (the inverse of ToPicture).
    glm::dvec2 FromPicture(glm::dvec2 picture) const;
    // The picture area's height in pixels (what a picture needs to be shown unscaled).
    int PictureHeight() const;

    // Keeps a copy of every presented window image, for tests.
    void KeepPresentedImage(bool keep);
    // The last presented window image (empty unless kept).
    const Graphics::Image& PresentedImage() const;

    // "OpenGL 4.5 (Compatibility Profile) Mesa ... on llvmpipe ..."
    const std::string& Description() const;

private:
    struct State;
    std::unique_ptr<State> m_State;
};

} // namespace Platform::Window
