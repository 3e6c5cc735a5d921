#include "platform/graphics/frame_renderer.h"

#include "platform/graphics/font.h"
#include "platform/graphics/gl_context.h"
#include "platform/graphics/graphics_error.h"

#include <epoxy/gl.h>

#include <glm/common.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

namespace Platform::Graphics {

namespace {

constexpr int k_Samples = 4;
constexpr std::size_t k_MaxTextCacheBytes = 64u << 20;

constexpr const char* k_MeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexCoord;
uniform mat4 uViewProjection;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
out vec3 vWorld;
out vec3 vNormal;
out vec3 vLocal;
out vec2 vTexCoord;
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    vNormal = uNormalMatrix * aNormal;
    vLocal = aPosition;
    vTexCoord = aTexCoord;
    gl_Position = uViewProjection * world;
}
)";

constexpr const char* k_MeshFragment = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec3 vLocal;
in vec2 vTexCoord;
uniform int uStyle;
uniform bool uHasNormals;
uniform bool uHasTexture;
uniform sampler2D uBaseColor;
uniform vec4 uColor;
uniform vec3 uEye;
uniform vec3 uSky;
uniform vec3 uEquator;
uniform vec3 uGround;
uniform float uIntensity;
out vec4 fragColor;
void main() {
    vec3 n = uHasNormals ? normalize(vNormal) : normalize(cross(dFdx(vWorld), dFdy(vWorld)));
    if (dot(n, uEye - vWorld) < 0.0) n = -n;
    vec3 key = normalize(vec3(0.35, 0.85, -0.4));
    float diffuse = max(dot(n, key), 0.0);
    vec4 base = uHasTexture ? uColor * texture(uBaseColor, vTexCoord) : uColor;
    if (uStyle == 0) {
        fragColor = vec4(base.rgb * (0.66 + 0.34 * diffuse), base.a);
    } else if (uStyle == 1) {
        vec3 ambient = n.y >= 0.0 ? mix(uEquator, uSky, n.y) : mix(uEquator, uGround, -n.y);
        vec3 lit = base.rgb * (ambient + vec3(0.8) * diffuse) * uIntensity;
        fragColor = vec4(min(lit, vec3(1.0)), base.a);
    } else {
        vec2 cell = fract(vLocal.xz * 7.0) - 0.5;
        float spot = 1.0 - smoothstep(0.06, 0.1, length(cell));
        fragColor = vec4(mix(uColor.rgb, vec3(1.0), spot), uColor.a * 0.18 + spot * 0.6);
    }
}
)";

constexpr const char* k_PointVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
layout(location = 2) in float aSize;
uniform mat4 uViewProjection;
uniform float uFocal;
out vec4 vColor;
void main() {
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
    gl_PointSize = clamp(aSize * uFocal / max(gl_Position.w, 0.01), 3.0, 64.0);
    vColor = aColor;
}
)";

constexpr const char* k_PointFragment = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() {
    float r = length(gl_PointCoord - vec2(0.5)) * 2.0;
    if (r > 1.0) discard;
    fragColor = vec4(vColor.rgb, vColor.a * (1.0 - smoothstep(0.75, 1.0, r)));
}
)";

constexpr const char* k_PictureVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
uniform mat4 uViewProjection;
uniform mat4 uModel;
out vec2 vUv;
void main() {
    vUv = vec2(aPosition.x + 0.5, 0.5 - aPosition.z);
    gl_Position = uViewProjection * uModel * vec4(aPosition, 1.0);
}
)";

constexpr const char* k_PictureFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
    fragColor = vec4(texture(uTexture, vUv).rgb * 0.95, 1.0);
}
)";

// Screen-space rectangles: a rounded box (mode 0), a text mask (1), a touch ring (2).
constexpr const char* k_UiVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
uniform vec2 uMin;
uniform vec2 uMax;
uniform vec2 uScreen;
out vec2 vPixel;
out vec2 vUv;
void main() {
    vUv = aPosition.xz + 0.5;
    vPixel = mix(uMin, uMax, vUv);
    gl_Position = vec4(vPixel / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr const char* k_UiFragment = R"(#version 330 core
in vec2 vPixel;
in vec2 vUv;
uniform vec2 uMin;
uniform vec2 uMax;
uniform vec4 uColor;
uniform float uRadius;
uniform int uMode;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
    vec2 centre = (uMin + uMax) * 0.5;
    vec2 half_ = (uMax - uMin) * 0.5;
    if (uMode == 1) {
        fragColor = vec4(uColor.rgb, uColor.a * texture(uTexture, vec2(vUv.x, 1.0 - vUv.y)).r);
    } else if (uMode == 2) {
        float d = length(vPixel - centre) - half_.x;
        float fill = 1.0 - smoothstep(-1.0, 0.5, d);
        float ring = 1.0 - smoothstep(1.5, 3.0, abs(d + 3.0));
        fragColor = vec4(uColor.rgb, max(fill * uColor.a * 0.45, ring * 0.9));
    } else {
        float r = min(uRadius, min(half_.x, half_.y));
        vec2 q = abs(vPixel - centre) - half_ + vec2(r);
        float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
        fragColor = vec4(uColor.rgb, uColor.a * (1.0 - smoothstep(-0.5, 0.5, d)));
    }
}
)";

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
        std::string text(log);
        std::replace(text.begin(), text.end(), '\n', ' ');
        throw GraphicsError("a shader does not compile: " + text);
    }
    return shader;
}

GLuint Link(const char* vertex, const char* fragment) {
    const GLuint vs = Compile(GL_VERTEX_SHADER, vertex);
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) throw GraphicsError("a shader program does not link");
    return program;
}

GLint U(GLuint program, const char* name) { return glGetUniformLocation(program, name); }

} // namespace

struct FrameRenderer::Gl {
    GLuint Mesh = 0, Points = 0, Picture = 0, Ui = 0;
    GLuint Vao = 0, Vertices = 0, Normals = 0, TexCoords = 0, Indices = 0, QuadVertices = 0;
    GLuint PointVao = 0, PointBuffer = 0;
    GLuint MsFbo = 0, MsColor = 0, MsDepth = 0, Fbo = 0, Color = 0;
    GLuint TextTexture = 0;
    int Width = 0, Height = 0;
    std::map<const Image*, std::pair<std::weak_ptr<const Image>, GLuint>> Pictures;
    // Uploaded once per texture; an entry whose texture has gone is freed at the next frame.
    std::map<const Texture*, std::pair<std::weak_ptr<const Texture>, GLuint>> Textures;
    std::map<
        std::tuple<std::string, float, bool, float, TextAlign, Platform::VerticalAlignment, float, float, float, float, int, int>,
        TextMask>
        Texts;
    std::size_t TextBytes = 0;
    glm::mat4 ViewProjection{1.0f};
    float Focal = 1.0f;
};

FrameRenderer::FrameRenderer(GlContext& context)
    : m_Context(context), m_Font(std::make_unique<Font>()), m_Gl(std::make_unique<Gl>()) {
    m_Context.MakeCurrent();
    Gl& g = *m_Gl;
    g.Mesh = Link(k_MeshVertex, k_MeshFragment);
    g.Points = Link(k_PointVertex, k_PointFragment);
    g.Picture = Link(k_PictureVertex, k_PictureFragment);
    g.Ui = Link(k_UiVertex, k_UiFragment);
    glGenVertexArrays(1, &g.Vao);
    glGenBuffers(1, &g.Vertices);
    glGenBuffers(1, &g.Normals);
    glGenBuffers(1, &g.TexCoords);
    glGenBuffers(1, &g.Indices);
    glGenBuffers(1, &g.QuadVertices);
    glGenVertexArrays(1, &g.PointVao);
    glGenBuffers(1, &g.PointBuffer);
    glGenTextures(1, &g.TextTexture);
}

FrameRenderer::~FrameRenderer() {
    m_Context.MakeCurrent();
    Gl& g = *m_Gl;
    for (auto& [key, entry] : g.Pictures) glDeleteTextures(1, &entry.second);
    for (auto& [key, entry] : g.Textures) glDeleteTextures(1, &entry.second);
    glDeleteTextures(1, &g.TextTexture);
    glDeleteBuffers(1, &g.PointBuffer);
    glDeleteVertexArrays(1, &g.PointVao);
    const GLuint buffers[] = {g.Vertices, g.Normals, g.TexCoords, g.Indices, g.QuadVertices};
    glDeleteBuffers(5, buffers);
    glDeleteVertexArrays(1, &g.Vao);
    Resize(0, 0);
    for (GLuint p : {g.Mesh, g.Points, g.Picture, g.Ui}) glDeleteProgram(p);
}

void FrameRenderer::Resize(int width, int height) {
    Gl& g = *m_Gl;
    if (g.Width == width && g.Height == height) return;
    if (g.Fbo) {
        glDeleteFramebuffers(1, &g.Fbo);
        glDeleteFramebuffers(1, &g.MsFbo);
        const GLuint rbs[] = {g.MsColor, g.MsDepth, g.Color};
        glDeleteRenderbuffers(3, rbs);
        g.Fbo = g.MsFbo = 0;
    }
    g.Width = width;
    g.Height = height;
    if (width <= 0 || height <= 0) return;
    glGenRenderbuffers(1, &g.MsColor);
    glBindRenderbuffer(GL_RENDERBUFFER, g.MsColor);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, k_Samples, GL_RGBA8, width, height);
    glGenRenderbuffers(1, &g.MsDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, g.MsDepth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, k_Samples, GL_DEPTH_COMPONENT24, width, height);
    glGenFramebuffers(1, &g.MsFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, g.MsFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, g.MsColor);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, g.MsDepth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        throw GraphicsError("the multisampled framebuffer is not complete");
    glGenRenderbuffers(1, &g.Color);
    glBindRenderbuffer(GL_RENDERBUFFER, g.Color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glGenFramebuffers(1, &g.Fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, g.Fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, g.Color);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        throw GraphicsError("the framebuffer is not complete");
}

unsigned FrameRenderer::TextureFor(const std::shared_ptr<const Image>& picture) {
    Gl& g = *m_Gl;
    auto it = g.Pictures.find(picture.get());
    if (it != g.Pictures.end() && !it->second.first.expired()) return it->second.second;
    if (it != g.Pictures.end()) {
        glDeleteTextures(1, &it->second.second);
        g.Pictures.erase(it);
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture->Width, picture->Height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 picture->Pixels.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    g.Pictures[picture.get()] = {picture, texture};
    return texture;
}

namespace {

GLint WrapMode(TextureWrap wrap) {
    switch (wrap) {
    case TextureWrap::ClampToEdge: return GL_CLAMP_TO_EDGE;
    case TextureWrap::MirroredRepeat: return GL_MIRRORED_REPEAT;
    case TextureWrap::Repeat: break;
    }
    return GL_REPEAT;
}

GLint FilterMode(TextureFilter filter) {
    switch (filter) {
    case TextureFilter::Nearest: return GL_NEAREST;
    case TextureFilter::Linear: return GL_LINEAR;
    case TextureFilter::NearestMipmapNearest: return GL_NEAREST_MIPMAP_NEAREST;
    case TextureFilter::LinearMipmapNearest: return GL_LINEAR_MIPMAP_NEAREST;
    case TextureFilter::NearestMipmapLinear: return GL_NEAREST_MIPMAP_LINEAR;
    case TextureFilter::LinearMipmapLinear: break;
    }
    return GL_LINEAR_MIPMAP_LINEAR;
}

bool UsesMipmaps(TextureFilter filter) { return filter != TextureFilter::Nearest && filter != TextureFilter::Linear; }

} // namespace

unsigned FrameRenderer::TextureFor(const std::shared_ptr<const Texture>& texture) {
    Gl& g = *m_Gl;
    // A texture whose pixels do not fill its size cannot be uploaded: the mesh goes without it.
    if (!texture || !texture->Pixels || texture->Width <= 0 || texture->Height <= 0 || texture->Width > 16384 ||
        texture->Height > 16384 || texture->Pixels->size() != static_cast<std::size_t>(texture->Width) * texture->Height * 4)
        return 0;
    auto it = g.Textures.find(texture.get());
    if (it != g.Textures.end()) {
        if (!it->second.first.expired()) return it->second.second;
        glDeleteTextures(1, &it->second.second);
        g.Textures.erase(it);
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Rows top first go up from t = 0, so that texture coordinate (0, 0) is the image's top left.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->Width, texture->Height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texture->Pixels->data());
    if (UsesMipmaps(texture->MinFilter)) glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, FilterMode(texture->MinFilter));
    // Magnification has no mipmaps: the mipmapped modes mean their base filter there.
    const bool magNearest = texture->MagFilter == TextureFilter::Nearest ||
                            texture->MagFilter == TextureFilter::NearestMipmapNearest ||
                            texture->MagFilter == TextureFilter::NearestMipmapLinear;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magNearest ? GL_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, WrapMode(texture->WrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, WrapMode(texture->WrapT));
    g.Textures[texture.get()] = {texture, name};
    return name;
}

std::size_t FrameRenderer::UploadedTextures() const { return m_Gl->Textures.size(); }

void FrameRenderer::FreeGoneTextures() {
    Gl& g = *m_Gl;
    for (auto it = g.Textures.begin(); it != g.Textures.end();) {
        if (it->second.first.expired()) {
            glDeleteTextures(1, &it->second.second);
            it = g.Textures.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = g.Pictures.begin(); it != g.Pictures.end();) {
        if (it->second.first.expired()) {
            glDeleteTextures(1, &it->second.second);
            it = g.Pictures.erase(it);
        } else {
            ++it;
        }
    }
}

Image FrameRenderer::Render(const FrameScene& scene) {
    if (scene.Width <= 0 || scene.Height <= 0 || scene.Width > 8192 || scene.Height > 8192)
        throw GraphicsError("a frame of " + std::to_string(scene.Width) + "x" + std::to_string(scene.Height) +
                            " pixels cannot be drawn");
    m_Context.MakeCurrent();
    FreeGoneTextures();
    Resize(scene.Width, scene.Height);
    Gl& g = *m_Gl;
    glBindFramebuffer(GL_FRAMEBUFFER, g.MsFbo);
    glViewport(0, 0, scene.Width, scene.Height);
    glClearColor(scene.Background.r, scene.Background.g, scene.Background.b, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (scene.HasCamera) DrawWorld(scene);
    DrawUi(scene);

    glBindFramebuffer(GL_READ_FRAMEBUFFER, g.MsFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g.Fbo);
    glBlitFramebuffer(0, 0, scene.Width, scene.Height, 0, 0, scene.Width, scene.Height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g.Fbo);
    Image image(scene.Width, scene.Height);
    std::vector<std::uint8_t> rows(image.Pixels.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, scene.Width, scene.Height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL's rows go up from the bottom; a picture's go down from the top.
    const std::size_t stride = static_cast<std::size_t>(scene.Width) * 4;
    for (int y = 0; y < scene.Height; ++y)
        std::memcpy(image.Pixels.data() + stride * y, rows.data() + stride * (scene.Height - 1 - y), stride);
    for (std::size_t i = 3; i < image.Pixels.size(); i += 4) image.Pixels[i] = 255;
    if (glGetError() != GL_NO_ERROR) throw GraphicsError("OpenGL reported an error while drawing a frame");
    return image;
}

void FrameRenderer::DrawWorld(const FrameScene& scene) {
    Gl& g = *m_Gl;
    // The scene's camera looks along +z with x to the right; GL's looks along -z.
    const glm::mat4 cameraToWorld = glm::translate(glm::mat4(1.0f), scene.CameraPosition) * glm::mat4_cast(scene.CameraRotation);
    const glm::mat4 view = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) * glm::inverse(cameraToWorld);
    const float aspect = static_cast<float>(scene.Width) / static_cast<float>(scene.Height);
    const glm::mat4 projection = glm::perspective(glm::radians(scene.FieldOfView), aspect, scene.Near, scene.Far);
    g.ViewProjection = projection * view;
    g.Focal = static_cast<float>(scene.Height) * 0.5f / std::tan(glm::radians(scene.FieldOfView) * 0.5f);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    glUseProgram(g.Mesh);
    glUniformMatrix4fv(U(g.Mesh, "uViewProjection"), 1, GL_FALSE, glm::value_ptr(g.ViewProjection));
    glUniform3fv(U(g.Mesh, "uEye"), 1, glm::value_ptr(scene.CameraPosition));
    glUniform3fv(U(g.Mesh, "uSky"), 1, glm::value_ptr(scene.Light.Sky));
    glUniform3fv(U(g.Mesh, "uEquator"), 1, glm::value_ptr(scene.Light.Equator));
    glUniform3fv(U(g.Mesh, "uGround"), 1, glm::value_ptr(scene.Light.Ground));
    glUniform1f(U(g.Mesh, "uIntensity"), scene.LightIntensity);
    glUniform1i(U(g.Mesh, "uBaseColor"), 1);
    glBindVertexArray(g.Vao);

    auto drawMesh = [&](const MeshDraw& draw) {
        const Mesh& mesh = *draw.Geometry;
        if (mesh.Positions.empty()) return;
        glUniformMatrix4fv(U(g.Mesh, "uModel"), 1, GL_FALSE, glm::value_ptr(draw.World));
        const glm::mat3 normal = glm::inverseTranspose(glm::mat3(draw.World));
        glUniformMatrix3fv(U(g.Mesh, "uNormalMatrix"), 1, GL_FALSE, glm::value_ptr(normal));
        glUniform4fv(U(g.Mesh, "uColor"), 1, glm::value_ptr(draw.Color));
        glUniform1i(U(g.Mesh, "uStyle"), static_cast<int>(draw.Style));
        const bool normals = mesh.Normals.size() == mesh.Positions.size();
        glUniform1i(U(g.Mesh, "uHasNormals"), normals ? 1 : 0);
        glBindBuffer(GL_ARRAY_BUFFER, g.Vertices);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.Positions.size() * sizeof(glm::vec3)), mesh.Positions.data(),
                     GL_STREAM_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        if (normals) {
            glBindBuffer(GL_ARRAY_BUFFER, g.Normals);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.Normals.size() * sizeof(glm::vec3)), mesh.Normals.data(),
                         GL_STREAM_DRAW);
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        } else {
            glDisableVertexAttribArray(1);
            glVertexAttrib3f(1, 0.0f, 1.0f, 0.0f);
        }
        const unsigned texture = mesh.TexCoords.size() == mesh.Positions.size() ? TextureFor(draw.BaseColor) : 0;
        glUniform1i(U(g.Mesh, "uHasTexture"), texture ? 1 : 0);
        if (texture) {
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, texture);
            glActiveTexture(GL_TEXTURE0);
            glBindBuffer(GL_ARRAY_BUFFER, g.TexCoords);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.TexCoords.size() * sizeof(glm::vec2)),
                         mesh.TexCoords.data(), GL_STREAM_DRAW);
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        } else {
            glDisableVertexAttribArray(2);
        }
        std::vector<std::uint32_t> indices;
        std::span<const std::uint32_t> use(mesh.Indices.data(), mesh.Indices.size());
        // Only triangles are drawn: a mesh of lines or points alone is skipped, not taken for an
        // unindexed triangle list.
        if (mesh.Indices.empty() && (!mesh.LineIndices.empty() || !mesh.PointIndices.empty())) return;
        if (mesh.Indices.empty()) {
            indices.resize(mesh.Positions.size() - mesh.Positions.size() % 3);
            for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint32_t>(i);
            use = indices;
        }
        // Indices past the vertices would read outside the buffer: such a mesh is not drawn.
        const std::uint32_t count = static_cast<std::uint32_t>(mesh.Positions.size());
        if (std::any_of(use.begin(), use.end(), [count](std::uint32_t i) { return i >= count; })) return;
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.Indices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(use.size() * sizeof(std::uint32_t)), use.data(),
                     GL_STREAM_DRAW);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(use.size()), GL_UNSIGNED_INT, nullptr);
    };

    // The room is the camera image: drawn first, opaque then see-through, with depth only among
    // its own shapes. Then the depth is cleared, so that the tracker's visuals and the content
    // are drawn over the picture wherever they are (a phone has no occlusion by the real room):
    // content a little below the floor stays in sight.
    for (const MeshDraw& draw : scene.Meshes)
        if (draw.Style == Shading::Room && draw.Color.a >= 1.0f) drawMesh(draw);

    if (!scene.Pictures.empty()) {
        static const float quad[] = {-0.5f, 0, -0.5f, 0.5f, 0, -0.5f, 0.5f,  0, 0.5f,
                                     -0.5f, 0, -0.5f, 0.5f, 0, 0.5f,  -0.5f, 0, 0.5f};
        glUseProgram(g.Picture);
        glUniformMatrix4fv(U(g.Picture, "uViewProjection"), 1, GL_FALSE, glm::value_ptr(g.ViewProjection));
        glUniform1i(U(g.Picture, "uTexture"), 0);
        glBindBuffer(GL_ARRAY_BUFFER, g.QuadVertices);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glDisableVertexAttribArray(1);
        glDisableVertexAttribArray(2);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-1.0f, -1.0f);
        for (const PictureDraw& picture : scene.Pictures) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, TextureFor(picture.Picture));
            glUniformMatrix4fv(U(g.Picture, "uModel"), 1, GL_FALSE, glm::value_ptr(picture.World));
            glDrawArrays(GL_TRIANGLES, 0, 6);
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
        glUseProgram(g.Mesh);
    }
    glDepthMask(GL_FALSE);
    for (const MeshDraw& draw : scene.Meshes)
        if (draw.Style == Shading::Room && draw.Color.a < 1.0f) drawMesh(draw);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);

    // Over the picture: opaque content first, then what is see-through, in order.
    for (const MeshDraw& draw : scene.Meshes)
        if (draw.Style == Shading::Lit && draw.Color.a >= 1.0f) drawMesh(draw);
    glDepthMask(GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-2.0f, -2.0f);
    for (const MeshDraw& draw : scene.Meshes)
        if (draw.Style != Shading::Room && (draw.Style == Shading::PlaneVisual || draw.Color.a < 1.0f)) drawMesh(draw);
    glDisable(GL_POLYGON_OFFSET_FILL);

    if (!scene.Points.empty()) {
        glUseProgram(g.Points);
        glEnable(GL_PROGRAM_POINT_SIZE);
        glUniformMatrix4fv(U(g.Points, "uViewProjection"), 1, GL_FALSE, glm::value_ptr(g.ViewProjection));
        glUniform1f(U(g.Points, "uFocal"), g.Focal);
        glBindVertexArray(g.PointVao);
        glBindBuffer(GL_ARRAY_BUFFER, g.PointBuffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(scene.Points.size() * sizeof(PointDraw)), scene.Points.data(),
                     GL_STREAM_DRAW);
        const auto stride = static_cast<GLsizei>(sizeof(PointDraw));
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(PointDraw, Position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(PointDraw, Color)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(PointDraw, Size)));
        glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(scene.Points.size()));
    }
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
}

void FrameRenderer::DrawUi(const FrameScene& scene) {
    Gl& g = *m_Gl;
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    static const float quad[] = {-0.5f, 0, -0.5f, 0.5f, 0, -0.5f, 0.5f, 0, 0.5f, -0.5f, 0, -0.5f, 0.5f, 0, 0.5f, -0.5f, 0, 0.5f};
    glUseProgram(g.Ui);
    glBindVertexArray(g.Vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.QuadVertices);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDisableVertexAttribArray(1);
    glDisableVertexAttribArray(2);
    glUniform2f(U(g.Ui, "uScreen"), static_cast<float>(scene.Width), static_cast<float>(scene.Height));
    glUniform1i(U(g.Ui, "uTexture"), 0);
    auto quadAt = [&](glm::vec2 min, glm::vec2 max, glm::vec4 color, int mode, float radius) {
        glUniform2fv(U(g.Ui, "uMin"), 1, glm::value_ptr(min));
        glUniform2fv(U(g.Ui, "uMax"), 1, glm::value_ptr(max));
        glUniform4fv(U(g.Ui, "uColor"), 1, glm::value_ptr(color));
        glUniform1i(U(g.Ui, "uMode"), mode);
        glUniform1f(U(g.Ui, "uRadius"), radius);
        glDrawArrays(GL_TRIANGLES, 0, 6);
    };
    // Masks of labels as drawn lately; a label that stays the same is not set again.
    if (g.Texts.size() > 256 || g.TextBytes > k_MaxTextCacheBytes) {
        g.Texts.clear();
        g.TextBytes = 0;
    }
    const glm::vec2 screen(static_cast<float>(scene.Width), static_cast<float>(scene.Height));
    for (const FrameScene::UiItem& item : scene.Ui) {
        if (!item.IsText) {
            quadAt(item.Rect.Min, item.Rect.Max, item.Rect.Color, 0, item.Rect.CornerRadius);
            continue;
        }
        const UiText& t = item.Label;
        if (!std::isfinite(t.Min.x) || !std::isfinite(t.Min.y) || !std::isfinite(t.Max.x) || !std::isfinite(t.Max.y)) continue;
        // The part of the rectangle on the screen, on whole pixels: the mask is no larger.
        const glm::vec2 low = glm::clamp(glm::floor(t.Min), glm::vec2(0.0f), screen);
        const glm::vec2 high = glm::clamp(glm::ceil(t.Max), glm::vec2(0.0f), screen);
        const glm::ivec2 size(static_cast<int>(high.x - low.x), static_cast<int>(high.y - low.y));
        if (size.x <= 0 || size.y <= 0) continue;
        const glm::vec2 box = t.Max - t.Min;
        const glm::vec2 origin(low.x - t.Min.x, t.Max.y - high.y); // from the box's top left, y down
        const Platform::TextStyle style{t.PixelSize, t.RichText, t.LineSpacing, false};
        const std::string_view shown = m_Font->Layout().ShownPart(t.Text, style, box, t.VerticalAlign);
        auto key = std::make_tuple(std::string(shown), t.PixelSize, t.RichText, t.LineSpacing, t.Align, t.VerticalAlign, box.x,
                                   box.y, origin.x, origin.y, size.x, size.y);
        auto it = g.Texts.find(key);
        if (it == g.Texts.end()) {
            TextMask mask = m_Font->RenderInBox(shown, style, t.Align, t.VerticalAlign, box, origin, size);
            g.TextBytes += mask.Alpha.size() + shown.size(); // the mask and its key
            it = g.Texts.emplace(std::move(key), std::move(mask)).first;
        }
        const TextMask& mask = it->second;
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, g.TextTexture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, mask.Width, mask.Height, 0, GL_RED, GL_UNSIGNED_BYTE, mask.Alpha.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        quadAt(low, high, t.Color, 1, 0.0f);
    }
    for (const glm::vec2& touch : scene.Touches)
        quadAt(touch - glm::vec2(scene.TouchRadius + 4.0f), touch + glm::vec2(scene.TouchRadius + 4.0f), glm::vec4(1.0f), 2,
               0.0f);
    glBindVertexArray(0);
}

} // namespace Platform::Graphics
