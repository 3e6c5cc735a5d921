/*
 * Turns a pair of GLSL sources into a linked program and remembers where its uniforms are. The
 * constructor compiles both stages, links them and throws GraphicsError with the log flattened to
 * one line when a step fails. Every method that reaches GL needs the context current, the
 * destructor included.
 */
#include "platform/graphics/gl_program.h"

#include "platform/graphics/graphics_error.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace Platform::Graphics {

namespace {

std::string Flat(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

GLuint Compile(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        glDeleteShader(shader);
        throw GraphicsError("a shader does not compile: " + Flat(log));
    }
    return shader;
}

} // namespace

GlProgram::GlProgram(const char* vertex, const char* fragment) {
    const GLuint vs = Compile(GL_VERTEX_SHADER, vertex);
    GLuint fs = 0;
    // The destructor does not run when a constructor throws, so the vertex shader is deleted here
    // by hand.
    try {
        fs = Compile(GL_FRAGMENT_SHADER, fragment);
    } catch (...) {
        glDeleteShader(vs);
        throw;
    }
    m_Id = glCreateProgram();
    glAttachShader(m_Id, vs);
    glAttachShader(m_Id, fs);
    glLinkProgram(m_Id);
    // Attached shaders are only marked for deletion; GL frees them together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(m_Id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(m_Id, sizeof log, nullptr, log);
        glDeleteProgram(m_Id);
        throw GraphicsError("a shader program does not link: " + Flat(log));
    }
}

GlProgram::~GlProgram() { glDeleteProgram(m_Id); }

void GlProgram::Use() const { glUseProgram(m_Id); }

int GlProgram::Uniform(const char* name) {
    auto it = m_Uniforms.find(name);
    // A missing name's -1 is stored too, so GL is asked once per name.
    if (it == m_Uniforms.end()) it = m_Uniforms.emplace(name, glGetUniformLocation(m_Id, name)).first;
    return it->second;
}

} // namespace Platform::Graphics
