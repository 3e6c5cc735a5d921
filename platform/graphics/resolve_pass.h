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
    // k_Samples samples `samples`. Leaves depth test, blending and culling off. For a width that
    // Packs, the framebuffer is RGBA32UI and a quarter as wide, four RGBA8 pixels to a texel
    // (their bytes in order): read back as unsigned integers, it is the picture as it is.
    void Draw(unsigned samples, int width, int height);
    static bool Packs(int width) { return width % 4 == 0; }

    static constexpr int k_Samples = 4;

private:
    std::unique_ptr<GlProgram> m_Program, m_Packed;
    unsigned m_Vao = 0;
};

} // namespace Platform::Graphics
