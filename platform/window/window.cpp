/*
 * Opens one GLFW window, draws a picture above a wrapped line of help text with fixed-function
 * OpenGL, and turns GLFW callbacks into input events. The callbacks find the window's state
 * through GLFW's user pointer and, like injected events, pass through one delivery step that
 * records the cursor and close request before calling the handler. Each presented frame renders
 * the help text if its wrap width changed, recomputes the picture's rectangle, then draws and
 * swaps; mapping points to and from the picture uses the rectangle of the last frame. The GL
 * context is current only inside the calls that need it. Losing the display ends the process.
 */
#include "platform/window/window.h"

#include "platform/graphics/font.h"

#include <epoxy/gl.h>
// After epoxy: GLFW must not pull in the system's GL header.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

namespace Platform::Window {
namespace {

// The help area's least height; a help line wrapped to several lines takes more.
constexpr int k_HelpHeight = 22;
constexpr int k_HelpMargin = 6;  // left of the text
constexpr int k_HelpPadding = 4; // above and below it
constexpr float k_HelpPixelSize = 13.0f;

// GLFW's error callback carries no user pointer, so the text is kept here for the constructor to
// put into its WindowError. A later error overwrites an earlier one.
std::string& LastGlfwError() {
    static std::string error;
    return error;
}

void OnGlfwError(int, const char* description) { LastGlfwError() = description ? description : "unknown error"; }

// Xlib's handler is one per process, as the window is.
std::function<void()>& DisplayLost() {
    static std::function<void()> lost;
    return lost;
}

// Xlib calls this when the display's connection breaks; it must not return (Xlib would end the
// process with its own message), and nothing may unwind through Xlib, so the process ends here.
int OnDisplayIoError(Display*) {
    // Set before the handler runs: if the handler itself touches the broken display, Xlib enters
    // here again, and the second entry goes straight to the exit instead of recursing.
    static bool once = false;
    if (!once) {
        once = true;
        if (auto& lost = DisplayLost()) {
            try {
                lost();
            } catch (...) {}
        } else {
            std::fputs("the display was lost\n", stderr);
        }
    }
    // _exit skips atexit handlers, static destructors and stdio's own flushing, so buffered output
    // would be lost without this.
    std::fflush(nullptr);
    ::_exit(2);
}

// An empty result means the key is not reported, and the key callback drops it. The arithmetic
// relies on GLFW numbering letters, digits and function keys consecutively: GLFW_KEY_F1 + 4 gives
// "F5". F13 is past the range and not in the map, so it gives an empty name.
std::string KeyName(int key) {
    if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) return std::string(1, static_cast<char>('A' + (key - GLFW_KEY_A)));
    if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9) return std::string(1, static_cast<char>('0' + (key - GLFW_KEY_0)));
    if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F12) return fmt::format("F{}", key - GLFW_KEY_F1 + 1);
    static const std::map<int, std::string> named = {
        {GLFW_KEY_ESCAPE, "Escape"}, {GLFW_KEY_SPACE, "Space"},    {GLFW_KEY_TAB, "Tab"},
        {GLFW_KEY_UP, "Up"},         {GLFW_KEY_DOWN, "Down"},      {GLFW_KEY_LEFT, "Left"},
        {GLFW_KEY_RIGHT, "Right"},   {GLFW_KEY_PAGE_UP, "PageUp"}, {GLFW_KEY_PAGE_DOWN, "PageDown"}};
    auto it = named.find(key);
    return it == named.end() ? std::string() : it->second;
}

} // namespace

// Lives on the heap behind m_State, so its address stays fixed for the window's life; GLFW's user
// pointer depends on that.
struct Window::State {
    GLFWwindow* Handle = nullptr;
    std::function<void(const InputEvent&)> Handler;
    std::function<void(const std::vector<std::string>&)> Dropped;
    bool CloseRequested = false;
    // The last position seen, from real or injected events. GLFW reports a button without a
    // position, so the button callback takes it from here.
    glm::dvec2 Cursor{0.0};
    std::string Description;
    Graphics::Font Font;
    std::string HelpText;
    Graphics::TextMask HelpMask;
    // The width HelpMask was rendered for. 0 means it must be rendered, since a real wrap width is
    // at least 1.
    int HelpWrapWidth = 0;
    // HelpMask is newer than HelpTexture. SetHelpLine renders with no GL context current, so the
    // upload waits for Present.
    bool HelpDirty = false;
    GLuint PictureTexture = 0;
    glm::ivec2 PictureTextureSize{0};
    GLuint HelpTexture = 0;
    // The picture's place in the window, in window coordinates from the top-left.
    glm::dvec2 PictureOrigin{0.0};
    // Not zero, so that ToPicture has a valid divisor before the first Present.
    glm::dvec2 PictureSize{1.0};
    bool KeepImage = false;
    Graphics::Image Presented;

    // The recorded state changes before the handler runs, so a handler that asks CloseRequested
    // during a Close event already gets true. The state is kept even when no handler is set.
    void Deliver(const InputEvent& event) {
        if (event.Type == InputEvent::Kind::Close) CloseRequested = true;
        if (event.Type == InputEvent::Kind::Cursor || event.Type == InputEvent::Kind::Button) Cursor = event.Position;
        if (Handler) Handler(event);
    }

    static State& Of(GLFWwindow* window) { return *static_cast<State*>(glfwGetWindowUserPointer(window)); }

    // A mask 13 high needs 21 with its padding, so the least height of 22 holds; one 40 high takes
    // 48.
    int HelpHeight() const { return std::max(k_HelpHeight, HelpMask.Height + 2 * k_HelpPadding); }

    // The help line wrapped to the window's width, rendered again when that width changes.
    void RenderHelp(int windowWidth) {
        const int wrap = std::max(1, windowWidth - 2 * k_HelpMargin);
        if (wrap == HelpWrapWidth) return;
        HelpWrapWidth = wrap;
        HelpMask = Font.Render(HelpText, k_HelpPixelSize, wrap, Graphics::TextAlign::Left, false);
        HelpDirty = true;
    }

    // The largest rectangle of the picture's shape in the area above the help line, centred.
    void Layout(glm::ivec2 window, glm::ivec2 picture) {
        // For an 800x600 window with 22 of help, the area is 800x578. A 1080x1920 picture has
        // aspect 0.5625; at full width it would be about 1422 high, so it is fitted to the height
        // instead: 325.125x578 at (237.4375, 0).
        const double areaW = window.x, areaH = std::max(1, window.y - HelpHeight());
        const double aspect = picture.y > 0 ? static_cast<double>(picture.x) / picture.y : 1.0;
        double w = areaW, h = areaW / aspect;
        if (h > areaH) h = areaH, w = areaH * aspect;
        PictureSize = {w, h};
        PictureOrigin = {(areaW - w) / 2.0, (areaH - h) / 2.0};
    }
};

Window::Window(glm::ivec2 size, const std::string& title) : m_State(std::make_unique<State>()) {
    // GLFW allows this before glfwInit, and it must come first for a failing glfwInit to leave its
    // reason in LastGlfwError.
    glfwSetErrorCallback(OnGlfwError);
    if (!glfwInit()) throw WindowError("the window cannot open: " + LastGlfwError());
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    glfwWindowHint(GLFW_SAMPLES, 0);
    m_State->Handle = glfwCreateWindow(size.x, size.y, title.c_str(), nullptr, nullptr);
    if (!m_State->Handle) {
        // Copied before glfwTerminate, which could report an error of its own over it. The
        // destructor does not run when the constructor throws, so GLFW is shut down here.
        const std::string error = LastGlfwError();
        glfwTerminate();
        throw WindowError("the window cannot open: " + error);
    }
    GLFWwindow* w = m_State->Handle;
    // Must precede any event delivery: the callbacks below capture nothing, as GLFW takes plain
    // function pointers, and reach the state only through this pointer.
    glfwSetWindowUserPointer(w, m_State.get());
    // Debian's GLFW speaks X11; the handler is process-wide and costs nothing elsewhere.
    XSetIOErrorHandler(OnDisplayIoError);
    glfwSetMouseButtonCallback(w, [](GLFWwindow* window, int button, int action, int) {
        State& s = State::Of(window);
        if (button > 2 || action == GLFW_REPEAT) return;
        InputEvent e{InputEvent::Kind::Button, button, action == GLFW_PRESS, s.Cursor, {}};
        s.Deliver(e);
    });
    glfwSetCursorPosCallback(w, [](GLFWwindow* window, double x, double y) {
        State::Of(window).Deliver({InputEvent::Kind::Cursor, 0, false, {x, y}, {}});
    });
    glfwSetScrollCallback(w, [](GLFWwindow* window, double x, double y) {
        State::Of(window).Deliver({InputEvent::Kind::Scroll, 0, false, {x, y}, {}});
    });
    glfwSetKeyCallback(w, [](GLFWwindow* window, int key, int, int action, int) {
        // A held key gives one press and one release, without the repeats between.
        if (action == GLFW_REPEAT) return;
        std::string name = KeyName(key);
        if (name.empty()) return;
        State::Of(window).Deliver({InputEvent::Kind::Key, 0, action == GLFW_PRESS, {}, std::move(name)});
    });
    glfwSetDropCallback(w, [](GLFWwindow* window, int count, const char** paths) {
        State& s = State::Of(window);
        if (!s.Dropped || count <= 0) return;
        // GLFW's path strings are valid only during the callback, so the handler gets copies.
        s.Dropped(std::vector<std::string>(paths, paths + count));
    });
    glfwSetWindowCloseCallback(w, [](GLFWwindow* window) {
        State::Of(window).Deliver({InputEvent::Kind::Close, 0, false, {}, {}});
    });

    // The swap interval, the GL strings and the textures below all need a current context.
    glfwMakeContextCurrent(w);
    // Showing a picture waits for the display's refresh where it has one; the host's loop sets
    // the pace with a deadline where it has not.
    glfwSwapInterval(1);
    m_State->Description = fmt::format("OpenGL {} on {}", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                                       reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    glGenTextures(1, &m_State->PictureTexture);
    glGenTextures(1, &m_State->HelpTexture);
    // Without mipmaps, the default minifying filter would leave these textures incomplete.
    // Clamping keeps linear filtering from blending in the opposite edge.
    for (GLuint texture : {m_State->PictureTexture, m_State->HelpTexture}) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glfwMakeContextCurrent(nullptr);
}

// The textures are deleted while their context is current, and the context is released before its
// window goes. The display-lost handler is cleared last, so it still covers the calls made during
// teardown.
Window::~Window() {
    if (m_State->Handle) {
        glfwMakeContextCurrent(m_State->Handle);
        glDeleteTextures(1, &m_State->PictureTexture);
        glDeleteTextures(1, &m_State->HelpTexture);
        glfwMakeContextCurrent(nullptr);
        glfwDestroyWindow(m_State->Handle);
    }
    glfwTerminate();
    DisplayLost() = nullptr;
}

void Window::SetSwapInterval(int interval) {
    glfwMakeContextCurrent(m_State->Handle);
    glfwSwapInterval(interval);
    glfwMakeContextCurrent(nullptr);
}

void Window::WaitUntil(std::chrono::steady_clock::time_point deadline) { std::this_thread::sleep_until(deadline); }

void Window::SetInputHandler(std::function<void(const InputEvent&)> handler) { m_State->Handler = std::move(handler); }
// GLFW runs the callbacks inside this call, so the handlers have finished when it returns.
void Window::Poll() { glfwPollEvents(); }
// Delivered at once, not at the next Poll. An injected position also becomes the one a later real
// button press reports, until the cursor moves.
void Window::Inject(const InputEvent& event) { m_State->Deliver(event); }
void Window::SetDropHandler(std::function<void(const std::vector<std::string>&)> dropped) {
    m_State->Dropped = std::move(dropped);
}
void Window::InjectDrop(const std::vector<std::string>& paths) {
    if (m_State->Dropped) m_State->Dropped(paths);
}
void Window::SetDisplayLostHandler(std::function<void()> lost) { DisplayLost() = std::move(lost); }
bool Window::CloseRequested() const { return m_State->CloseRequested; }
const std::string& Window::Description() const { return m_State->Description; }
void Window::KeepPresentedImage(bool keep) { m_State->KeepImage = keep; }
const Graphics::Image& Window::PresentedImage() const { return m_State->Presented; }

void Window::SetHelpLine(const std::string& text) {
    if (text == m_State->HelpText) return;
    m_State->HelpText = text;
    m_State->HelpWrapWidth = 0; // renders anew
    int width = 0, height = 0;
    glfwGetWindowSize(m_State->Handle, &width, &height);
    // Rendered now rather than at the next Present, so that PictureHeight already allows for the
    // new line's height.
    m_State->RenderHelp(width);
}

int Window::PictureHeight() const {
    int w = 0, h = 0;
    glfwGetFramebufferSize(m_State->Handle, &w, &h);
    return std::max(1, h - m_State->HelpHeight());
}

std::optional<glm::dvec2> Window::ToPicture(glm::dvec2 window) const {
    // With the picture at (237.4375, 0) and 325.125x578 in size, the window point (400, 289) gives
    // (0.5, 0.5).
    const glm::dvec2 p = (window - m_State->PictureOrigin) / m_State->PictureSize;
    // Written as a negated range test so that NaN, from dividing zero by a zero-sized picture,
    // also counts as outside.
    if (!(p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0)) return std::nullopt;
    return p;
}

glm::dvec2 Window::FromPicture(glm::dvec2 picture) const { return m_State->PictureOrigin + picture * m_State->PictureSize; }

void Window::Present(const Graphics::Image& picture) {
    State& s = *m_State;
    glfwMakeContextCurrent(s.Handle);
    int fw = 0, fh = 0, ww = 0, wh = 0;
    glfwGetFramebufferSize(s.Handle, &fw, &fh);
    glfwGetWindowSize(s.Handle, &ww, &wh);
    // Before Layout, because a new wrap width can change the help height that Layout subtracts.
    if (!s.HelpText.empty()) s.RenderHelp(ww);
    s.Layout({ww, wh}, {picture.Width, picture.Height});

    // The viewport is in framebuffer pixels while the projection is in window coordinates, so the
    // drawing fills the window even where the two sizes differ.
    glViewport(0, 0, fw, fh);
    glClearColor(0.08f, 0.08f, 0.09f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Window coordinates, y down, as the mouse gives them.
    glOrtho(0.0, ww, wh, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    // Texels are multiplied by the current colour: white leaves the picture unchanged, grey tints
    // the white help text.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    auto quad = [](double x, double y, double w, double h) {
        glBegin(GL_QUADS);
        glTexCoord2d(0, 0), glVertex2d(x, y);
        glTexCoord2d(1, 0), glVertex2d(x + w, y);
        glTexCoord2d(1, 1), glVertex2d(x + w, y + h);
        glTexCoord2d(0, 1), glVertex2d(x, y + h);
        glEnd();
    };

    if (!picture.Empty()) {
        glBindTexture(GL_TEXTURE_2D, s.PictureTexture);
        // Rows top first, as the picture holds them: texture row 0 is drawn at the top.
        if (s.PictureTextureSize != glm::ivec2(picture.Width, picture.Height)) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.Width, picture.Height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         picture.Pixels.data());
            s.PictureTextureSize = {picture.Width, picture.Height};
        } else {
            // Same size as the last upload, so the texture's storage is reused and only its pixels
            // are replaced.
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.Width, picture.Height, GL_RGBA, GL_UNSIGNED_BYTE,
                            picture.Pixels.data());
        }
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        quad(s.PictureOrigin.x, s.PictureOrigin.y, s.PictureSize.x, s.PictureSize.y);
    }

    if (!s.HelpMask.Alpha.empty()) {
        glBindTexture(GL_TEXTURE_2D, s.HelpTexture);
        if (s.HelpDirty) {
            // The mask holds one alpha byte per pixel. Each becomes white with that alpha, so 128
            // is stored as 255, 255, 255, 128, and the colour comes from glColor4f.
            std::vector<std::uint8_t> rgba(s.HelpMask.Alpha.size() * 4, 255);
            for (std::size_t i = 0; i < s.HelpMask.Alpha.size(); ++i) rgba[i * 4 + 3] = s.HelpMask.Alpha[i];
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, s.HelpMask.Width, s.HelpMask.Height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         rgba.data());
            s.HelpDirty = false;
        }
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(0.85f, 0.85f, 0.85f, 1.0f);
        const int height = s.HelpHeight();
        // Centres the mask in the help area: in a window 600 high, a mask 16 high has an area of
        // 24 and starts at 576 + 4 = 580. In a window too short for it, the text starts at the top
        // and is cut off below.
        const double y = wh - height + (height - s.HelpMask.Height) / 2.0;
        quad(k_HelpMargin, std::max(0.0, y), s.HelpMask.Width, s.HelpMask.Height);
        // GL state outlasts the call, and the next Present draws its picture without blending.
        glDisable(GL_BLEND);
    }
    glDisable(GL_TEXTURE_2D);

    if (s.KeepImage) {
        Graphics::Image image(fw, fh);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Read before the swap, after which the back buffer's contents are undefined.
        glReadBuffer(GL_BACK);
        std::vector<std::uint8_t> rows(image.Pixels.size());
        glReadPixels(0, 0, fw, fh, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        const std::size_t stride = static_cast<std::size_t>(fw) * 4;
        // glReadPixels gives the bottom row first, while images hold the top row first. With 600
        // rows, image row 0 comes from row 599.
        for (int y = 0; y < fh; ++y)
            std::memcpy(image.Pixels.data() + static_cast<std::size_t>(y) * stride,
                        rows.data() + static_cast<std::size_t>(fh - 1 - y) * stride, stride);
        s.Presented = std::move(image);
    }
    glfwSwapBuffers(s.Handle);
    glfwMakeContextCurrent(nullptr);
}

} // namespace Platform::Window
