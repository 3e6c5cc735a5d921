#pragma once

// Averages a multisampled picture's samples into the picture that is read back, turning it upside
// down on the way (GL's rows go up from the bottom, a picture's down from the top). It does what a
// resolving blit does, sample by sample in the same order, with a program of the viewer's own:
// the driver's blit program is compiled anew for every context, this one comes from the shader
// cache.

#include <memory>

namespace Platform::Graphics {

class GlProgram;

class ResolvePass {
public:
    ResolvePass();
    ~ResolvePass();
    ResolvePass(const ResolvePass&) = delete;
    ResolvePass& operator=(const ResolvePass&) = delete;

    // Draws into the bound framebuffer, `width` x `height`, from the multisampled texture of
    // k_Samples samples `samples`. Leaves depth test, blending and culling off.
    void Draw(unsigned samples, int width, int height);

    static constexpr int k_Samples = 4;

private:
    std::unique_ptr<GlProgram> m_Program;
    unsigned m_Vao = 0;
};

} // namespace Platform::Graphics
