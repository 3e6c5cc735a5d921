#pragma once

// A headless OpenGL 3.3 core context: EGL on Mesa's surfaceless platform (no display, no window,
// no config), current on the thread that made it. Drawing goes into framebuffer objects. One
// context per renderer; the thread that made it uses it.

#include <memory>
#include <string>

namespace Platform::Graphics {

class GlContext {
public:
    // Throws GraphicsError ("EGL cannot start: ...") when the machine has no usable EGL or GL.
    GlContext();
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    void MakeCurrent();
    // Leaves the thread with no current context, so that another one (a window's) can be made
    // current on it.
    void Release();
    // "OpenGL 4.5 (Core Profile) Mesa 22.3.6 on llvmpipe (LLVM 15.0.6, 256 bits)"
    const std::string& Description() const { return m_Description; }

private:
    struct Handles;
    std::unique_ptr<Handles> m_Handles;
    std::string m_Description;
};

} // namespace Platform::Graphics
