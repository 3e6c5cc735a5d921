#pragma once

// One linked GLSL program of the renderer and its uniforms, looked up once by name.

#include <string>
#include <unordered_map>

namespace Platform::Graphics {

class GlProgram {
public:
    // Throws GraphicsError with the compiler's log when a shader does not compile or link.
    GlProgram(const char* vertex, const char* fragment);
    ~GlProgram();
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;

    void Use() const;
    // The location of a uniform (-1 when the program has none of that name: setting it does nothing).
    int Uniform(const char* name);

private:
    unsigned m_Id = 0;
    std::unordered_map<std::string, int> m_Uniforms;
};

} // namespace Platform::Graphics
