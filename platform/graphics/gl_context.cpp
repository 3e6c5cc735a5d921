/*
 * Brings up and tears down an OpenGL context that has no window. The constructor goes from the
 * extension check to the display, the API binding and the context, and each step needs the one
 * before it. eglMakeCurrent is given EGL_NO_SURFACE, so there is no default framebuffer to draw
 * into. MakeCurrent and Release attach and detach the context on the calling thread.
 */
#include "platform/graphics/gl_context.h"

#include "platform/graphics/graphics_error.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <fmt/format.h>

namespace Platform::Graphics {

struct GlContext::Handles {
    EGLDisplay Display = EGL_NO_DISPLAY;
    EGLContext Context = EGL_NO_CONTEXT;
};

namespace {

[[noreturn]] void Fail(const std::string& what) {
    throw GraphicsError(fmt::format("EGL cannot start: {} (EGL error 0x{:04x})", what, static_cast<unsigned>(eglGetError())));
}

} // namespace

GlContext::GlContext() : m_Handles(std::make_unique<Handles>()) {
    // EGL_NO_DISPLAY asks for the client extensions, which can be queried before any display
    // exists.
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
        throw GraphicsError("EGL cannot start: the surfaceless platform (EGL_MESA_platform_surfaceless) is not available");
    Handles& h = *m_Handles;
    h.Display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (h.Display == EGL_NO_DISPLAY) Fail("no surfaceless display");
    EGLint major = 0, minor = 0;
    if (!eglInitialize(h.Display, &major, &minor)) Fail("the display does not initialise");
    // The bound API is per-thread state that eglCreateContext reads, and it starts as OpenGL ES,
    // so desktop OpenGL must be bound first.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        eglTerminate(h.Display);
        Fail("no desktop OpenGL");
    }
    const EGLint attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    h.Context = eglCreateContext(h.Display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (h.Context == EGL_NO_CONTEXT) {
        eglTerminate(h.Display);
        Fail("no OpenGL 3.3 core context");
    }
    // glGetString needs a current context, so this comes before the description is built.
    MakeCurrent();
    m_Description = fmt::format("OpenGL {} on {}", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}

GlContext::~GlContext() {
    Handles& h = *m_Handles;
    // EGL defers destroying a context that is still current, so it is detached from the thread
    // first.
    eglMakeCurrent(h.Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(h.Display, h.Context);
    // The display is one per process and shared by every context: it stays initialised (and
    // the driver loaded) for the next renderer.
    eglReleaseThread();
}

void GlContext::MakeCurrent() {
    if (!eglMakeCurrent(m_Handles->Display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_Handles->Context))
        Fail("the context cannot be made current");
}

void GlContext::Release() { eglMakeCurrent(m_Handles->Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

} // namespace Platform::Graphics
