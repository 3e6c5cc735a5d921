#include "platform/graphics/material_pass.h"

#include "platform/graphics/gl_program.h"
#include "platform/graphics/mesh_buffers.h"
#include "platform/graphics/scene_lights.h"
#include "platform/graphics/texture_cache.h"

#include <epoxy/gl.h>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace Platform::Graphics {

namespace {

// Texture units of the deformation's buffer textures (the material's textures take 1 to 5).
constexpr int k_JointUnit = 6;
constexpr int k_MorphUnit = 7;

// Content's vertices, compiled twice: as they stand, and posed (DEFORMED). A posed vertex is moved
// by four joints (their matrices four texels each in a buffer texture), after its morph targets'
// displacements (from the mesh's buffer texture, the k_MorphSlots largest weights) are added;
// its normal and tangent turn with it. Weights that sum to nothing or a joint past the draw's
// matrices leave the vertex in its bind pose. Meshes as they stand pay nothing for this.
constexpr int k_MorphSlots = MaterialPass::k_MorphSlots;
constexpr const char* k_MaterialVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexCoord0;
layout(location = 3) in vec4 aTangent;
layout(location = 4) in vec4 aColor;
layout(location = 5) in vec2 aTexCoord1;
uniform mat4 uViewProjection;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vTangent;
out vec2 vTexCoord0;
out vec2 vTexCoord1;
out vec4 vColor;
#ifdef DEFORMED
layout(location = 6) in uvec4 aJoints;
layout(location = 7) in vec4 aWeights;
uniform bool uSkinned;
uniform int uJointCount;
uniform samplerBuffer uJointMatrices;
uniform int uMorphCount;
uniform int uMorphTarget[MORPH_SLOTS];
uniform float uMorphWeight[MORPH_SLOTS];
uniform int uVertexCount;
uniform samplerBuffer uMorphs;
mat4 Joint(uint j) {
    int t = int(j) * 4;
    return mat4(texelFetch(uJointMatrices, t), texelFetch(uJointMatrices, t + 1), texelFetch(uJointMatrices, t + 2),
                texelFetch(uJointMatrices, t + 3));
}
#endif
void main() {
    vec3 position = aPosition;
    vec3 normal = aNormal;
    vec3 tangent = aTangent.xyz;
#ifdef DEFORMED
    for (int i = 0; i < uMorphCount; ++i) {
        int texel = (uMorphTarget[i] * uVertexCount + gl_VertexID) * 2;
        position += uMorphWeight[i] * texelFetch(uMorphs, texel).xyz;
        normal += uMorphWeight[i] * texelFetch(uMorphs, texel + 1).xyz;
    }
    uint top = max(max(aJoints.x, aJoints.y), max(aJoints.z, aJoints.w));
    if (uSkinned && aWeights.x + aWeights.y + aWeights.z + aWeights.w != 0.0 && top < uint(uJointCount)) {
        mat4 skin = aWeights.x * Joint(aJoints.x) + aWeights.y * Joint(aJoints.y) + aWeights.z * Joint(aJoints.z) +
                    aWeights.w * Joint(aJoints.w);
        position = (skin * vec4(position, 1.0)).xyz;
        normal = mat3(skin) * normal;
        tangent = mat3(skin) * tangent;
    }
#endif
    vec4 world = uModel * vec4(position, 1.0);
    vWorld = world.xyz;
    vNormal = uNormalMatrix * normal;
    vTangent = vec4(mat3(uModel) * tangent, aTangent.w);
    vTexCoord0 = aTexCoord0;
    vTexCoord1 = aTexCoord1;
    vColor = aColor;
    gl_Position = uViewProjection * world;
}
)";

// The camera image's shapes and the plane visuals: their own colours, lightly shaded by a key
// light from where the face looks (its side towards the eye). FLAT: the mesh's faces each have
// one normal (FlatNormals), so that the shading is the same all over a face: worked out once a
// vertex, not once a pixel.
constexpr const char* k_RoomShading = R"(
float Shade(vec3 n, vec3 toEye) {
    if (dot(n, toEye) < 0.0) n = -n;
    vec3 key = normalize(vec3(0.35, 0.85, -0.4));
    return 0.66 + 0.34 * max(dot(n, key), 0.0);
}
)";

constexpr const char* k_RoomVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexCoord0;
uniform mat4 uViewProjection;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform vec3 uEye;
out vec3 vWorld;
out vec3 vNormal;
out vec3 vLocal;
out vec2 vTexCoord;
#ifdef FLAT
flat out float vShade;
#endif
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    vNormal = uNormalMatrix * aNormal;
#ifdef FLAT
    vShade = Shade(normalize(vNormal), uEye - vWorld);
#endif
    vLocal = aPosition;
    vTexCoord = aTexCoord0;
    gl_Position = uViewProjection * world;
}
)";

// Compiled for each kind of shape drawn (as the content's program is): a plane visual's dots
// (DOTTED), a textured shape (TEXTURED), a mesh without normals (NO_NORMALS), faces of one
// normal each (FLAT).
constexpr const char* k_RoomFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec3 vLocal;
in vec2 vTexCoord;
#ifdef FLAT
flat in float vShade;
#endif
uniform sampler2D uTexture0;
uniform vec4 uColor;
uniform vec3 uEye;
out vec4 fragColor;
vec3 Encode(vec3 linear) {
    vec3 c = clamp(linear, 0.0, 1.0);
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(0.0031308, c));
}
void main() {
#ifdef DOTTED
    vec2 cell = fract(vLocal.xz * 7.0) - 0.5;
    float spot = 1.0 - smoothstep(0.06, 0.1, length(cell));
    fragColor = vec4(mix(uColor.rgb, vec3(1.0), spot), uColor.a * 0.18 + spot * 0.6);
#else
#if defined(FLAT)
    float shade = vShade;
#elif defined(NO_NORMALS)
    float shade = Shade(normalize(cross(dFdx(vWorld), dFdy(vWorld))), uEye - vWorld);
#else
    float shade = Shade(normalize(vNormal), uEye - vWorld);
#endif
    vec4 base = uColor;
#ifdef TEXTURED
    // The texture holds sRGB colours (decoded when sampled): the picture keeps them as they are.
    base *= vec4(Encode(texture(uTexture0, vTexCoord).rgb), texture(uTexture0, vTexCoord).a);
#endif
    fragColor = vec4(base.rgb * shade, base.a);
#endif
}
)";

// Textures by unit: 1 base colour, 2 metallic-roughness, 3 normal, 4 occlusion, 5 emissive.
// Compiled for each set of textures that draws have (HAS_0 to HAS_4 true or false): the software
// rasteriser samples a texture behind a false uniform condition all the same. A cut-out
// (CUT_OUT) discards; the others do not, so that their hidden fragments are turned away by the
// depth test before they are shaded. NO_NORMALS: a mesh without normals, lit by its faces'.
constexpr const char* k_FragmentHead = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec4 vTangent;
in vec2 vTexCoord0;
in vec2 vTexCoord1;
in vec4 vColor;
uniform bool uDoubleSided;
uniform vec3 uEye;
uniform vec4 uColor;
uniform float uMetallic;
uniform float uRoughness;
uniform float uNormalScale;
uniform float uOcclusionStrength;
uniform vec3 uEmissive;
uniform int uAlphaMode;
uniform float uAlphaCutoff;
uniform bool uUnlit;
uniform sampler2D uTexture0;
uniform sampler2D uTexture1;
uniform sampler2D uTexture2;
uniform sampler2D uTexture3;
uniform sampler2D uTexture4;
uniform int uTexCoord[5];
uniform mat3 uTransform[5];
out vec4 fragColor;
)";

constexpr const char* k_FragmentBody = R"(
const float PI = 3.14159265;
vec2 Uv(int slot) {
    vec2 uv = uTexCoord[slot] == 1 ? vTexCoord1 : vTexCoord0;
    return (uTransform[slot] * vec3(uv, 1.0)).xy;
}
vec4 Sample(int slot) {
    if (slot == 0) return texture(uTexture0, Uv(0));
    if (slot == 1) return texture(uTexture1, Uv(1));
    if (slot == 2) return texture(uTexture2, Uv(2));
    if (slot == 3) return texture(uTexture3, Uv(3));
    return texture(uTexture4, Uv(4));
}
vec3 Encode(vec3 linear) {
    vec3 c = clamp(linear, 0.0, 1.0);
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(0.0031308, c));
}
// Trowbridge-Reitz distribution and the height-correlated Smith visibility of glTF's BRDF.
float D_GGX(float NdotH, float a2) {
    float f = NdotH * NdotH * (a2 - 1.0) + 1.0;
    return a2 / (PI * f * f);
}
float V_Smith(float NdotL, float NdotV, float a2) {
    float gl = NdotL * sqrt(NdotV * NdotV * (1.0 - a2) + a2);
    float gv = NdotV * sqrt(NdotL * NdotL * (1.0 - a2) + a2);
    float g = gl + gv;
    return g > 0.0 ? 0.5 / g : 0.0;
}
// The split-sum's scale and bias of F0 for reflected surroundings (an analytic fit).
vec2 EnvironmentBrdf(float NdotV, float roughness) {
    const vec4 c0 = vec4(-1.0, -0.0275, -0.572, 0.022);
    const vec4 c1 = vec4(1.0, 0.0425, 1.04, -0.04);
    vec4 r = roughness * c0 + c1;
    float a004 = min(r.x * r.x, exp2(-9.28 * NdotV)) * r.x + r.y;
    return vec2(-1.04, 1.04) * a004 + r.zw;
}
void main() {
    vec3 toEye = normalize(uEye - vWorld);
    // Meshes without normals face the eye; a double-sided material's back faces show their
    // other side.
#ifdef NO_NORMALS
    vec3 geometric = normalize(cross(dFdx(vWorld), dFdy(vWorld)));
    if (dot(geometric, toEye) < 0.0) geometric = -geometric;
#else
    vec3 geometric = normalize(vNormal);
    if (uDoubleSided && !gl_FrontFacing) geometric = -geometric;
#endif
    vec4 base = uColor * vColor;
    if (HAS_0) base *= Sample(0);
#ifdef CUT_OUT
    if (base.a < uAlphaCutoff) discard;
#endif
    float alpha = uAlphaMode == 2 ? base.a : 1.0;
    // Unlit: the base colour as it is. One encoding for both (each costs the rasteriser its time).
    vec3 shaded = base.rgb;
    if (!uUnlit) {
        vec3 n = geometric;
        if (HAS_2) {
            vec3 t = vTangent.xyz - geometric * dot(geometric, vTangent.xyz);
            if (dot(t, t) > 1e-12) {
                t = normalize(t);
                vec3 b = cross(geometric, t) * (vTangent.w < 0.0 ? -1.0 : 1.0);
                if (!gl_FrontFacing) b = -b;
                vec3 m = Sample(2).xyz * 2.0 - 1.0;
                m.xy *= uNormalScale;
                n = normalize(mat3(t, b, geometric) * m);
            }
        }
        float metallic = uMetallic;
        float roughness = uRoughness;
        if (HAS_1) {
            vec4 mr = Sample(1);
            roughness *= mr.g;
            metallic *= mr.b;
        }
        metallic = clamp(metallic, 0.0, 1.0);
        roughness = clamp(roughness, 0.03, 1.0);
        float a2 = roughness * roughness * roughness * roughness;
        vec3 cDiff = mix(base.rgb, vec3(0.0), metallic);
        vec3 f0 = mix(vec3(0.04), base.rgb, metallic);
        float NdotV = clamp(dot(n, toEye), 1e-4, 1.0);

        vec3 l = uLightDirection;
        vec3 h = normalize(l + toEye);
        float NdotL = clamp(dot(n, l), 0.0, 1.0);
        float NdotH = clamp(dot(n, h), 0.0, 1.0);
        float VdotH = clamp(dot(toEye, h), 0.0, 1.0);
        vec3 F = f0 + (1.0 - f0) * pow(1.0 - VdotH, 5.0);
        vec3 direct = ((1.0 - F) * cDiff / PI + F * D_GGX(NdotH, a2) * V_Smith(NdotL, NdotV, a2)) * uLightColor * NdotL;

        vec2 ab = EnvironmentBrdf(NdotV, roughness);
        vec3 r = reflect(-toEye, n);
        vec3 ambient = cDiff * AmbientIrradiance(n) + EnvironmentRadiance(r, roughness) * (f0 * ab.x + ab.y);
        if (HAS_3) ambient = mix(ambient, ambient * Sample(3).r, uOcclusionStrength);
        vec3 emissive = uEmissive;
        if (HAS_4) emissive *= Sample(4).rgb;
        shaded = direct + ambient + emissive;
    }
    fragColor = vec4(Encode(shaded), alpha);
}
)";

// What of the content program a draw needs: the textures it samples (bits 0 to 4, by slot), a
// cut-out's discard, its pose, normals of its own or made from its faces.
constexpr unsigned k_CutOut = 1u << 5;
constexpr unsigned k_Deformed = 1u << 6;
constexpr unsigned k_NoNormals = 1u << 7;
// The room's program (the camera image's shapes and the plane visuals), textured (bit 0) or not,
// with normals or not, or the plane visuals' dots.
constexpr unsigned k_RoomShape = 1u << 8;
constexpr unsigned k_Dotted = 1u << 9;
constexpr unsigned k_FlatShade = 1u << 10;

std::string FragmentSource(unsigned variant) {
    std::string source = "#version 330 core\n";
    for (int i = 0; i < 5; ++i) source += "#define HAS_" + std::to_string(i) + ((variant >> i) & 1u ? " true\n" : " false\n");
    if (variant & k_CutOut) source += "#define CUT_OUT\n";
    if (variant & k_NoNormals) source += "#define NO_NORMALS\n";
    return source + k_FragmentHead + k_LightingGlsl + k_FragmentBody;
}
std::string RoomDefines(unsigned variant) {
    std::string source = "#version 330 core\n";
    if (variant & k_Dotted) source += "#define DOTTED\n";
    if (variant & 1u) source += "#define TEXTURED\n";
    if (variant & k_NoNormals) source += "#define NO_NORMALS\n";
    if (variant & k_FlatShade) source += "#define FLAT\n";
    return source + k_RoomShading;
}
std::string RoomFragmentSource(unsigned variant) { return RoomDefines(variant) + k_RoomFragment; }
std::string RoomVertexSource(unsigned variant) { return RoomDefines(variant) + k_RoomVertex; }
std::string VertexSource(unsigned variant) {
    return "#version 330 core\n#define MORPH_SLOTS " + std::to_string(k_MorphSlots) + "\n" +
           (variant & k_Deformed ? "#define DEFORMED\n" : "") + k_MaterialVertex;
}

// What a draw without a material of its own is made of.
const Material& Painted(bool blended) {
    static const Material opaque = [] {
        Material m;
        m.Name = "painted";
        m.Metallic = 0.0f;
        m.Roughness = 0.6f;
        m.DoubleSided = true;
        return m;
    }();
    static const Material blend = [] {
        Material m = opaque;
        m.Alpha = AlphaMode::Blend;
        return m;
    }();
    return blended ? blend : opaque;
}

// KHR_texture_transform as one matrix: scale, then rotate, then offset.
glm::mat3 UvMatrix(const TextureTransform& t) {
    const float c = std::cos(t.Rotation), s = std::sin(t.Rotation);
    const glm::mat3 translation(1, 0, 0, 0, 1, 0, t.Offset.x, t.Offset.y, 1);
    const glm::mat3 rotation(c, -s, 0, s, c, 0, 0, 0, 1);
    const glm::mat3 scale(t.Scale.x, 0, 0, 0, t.Scale.y, 0, 0, 0, 1);
    return translation * rotation * scale;
}

// Attribute `location` read from `buffer`, or the constant given when there is none.
void Attribute(GLuint location, unsigned buffer, GLint size, glm::vec4 constant) {
    if (buffer) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, 0, nullptr);
    } else {
        glDisableVertexAttribArray(location);
        glVertexAttrib4f(location, constant.x, constant.y, constant.z, constant.w);
    }
}

// The largest morph weights of a draw, as many as the vertex shader adds (targets the mesh's
// buffers hold only).
int LargestWeights(std::span<const float> weights, std::size_t targets, int (&slots)[k_MorphSlots],
                   float (&values)[k_MorphSlots]) {
    int count = 0;
    for (std::size_t t = 0; t < std::min(weights.size(), targets); ++t) {
        const float w = weights[t];
        if (w == 0.0f || !std::isfinite(w)) continue;
        int at = count < k_MorphSlots ? count++ : k_MorphSlots;
        if (at == k_MorphSlots) {
            // Full: replace the smallest when this one is larger.
            at = 0;
            for (int i = 1; i < k_MorphSlots; ++i)
                if (std::abs(values[i]) < std::abs(values[at])) at = i;
            if (std::abs(w) <= std::abs(values[at])) continue;
        }
        slots[at] = static_cast<int>(t);
        values[at] = w;
    }
    return count;
}

} // namespace

const Material& MaterialOf(const MeshDraw& draw) {
    if (draw.Surface) return *draw.Surface;
    return Painted(draw.Color.a < 1.0f);
}

bool IsBlended(const MeshDraw& draw) {
    if (draw.Style == Shading::PlaneVisual) return true;
    if (draw.Style == Shading::Room) return draw.Color.a < 1.0f;
    return MaterialOf(draw).Alpha == AlphaMode::Blend;
}

struct MaterialPass::Gl {
    GLuint Vao = 0;
    // The joint matrices of the draw at hand, as a buffer texture of four texels each.
    GLuint JointBuffer = 0, JointTexture = 0;
    GLint MaxTexels = 0;
    MeshBuffers Meshes;
};

MaterialPass::MaterialPass(TextureCache& textures) : m_Textures(textures), m_Gl(std::make_unique<Gl>()) {
    // The programs as most draws need them, compiled now so that a context that cannot run them
    // fails here.
    Variant(k_RoomShape | k_FlatShade);
    Variant(0);
    glGenVertexArrays(1, &m_Gl->Vao);
    glGenBuffers(1, &m_Gl->JointBuffer);
    glGenTextures(1, &m_Gl->JointTexture);
    glBindBuffer(GL_TEXTURE_BUFFER, m_Gl->JointBuffer);
    glBindTexture(GL_TEXTURE_BUFFER, m_Gl->JointTexture);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, m_Gl->JointBuffer);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
    glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &m_Gl->MaxTexels);
}

MaterialPass::Program& MaterialPass::Variant(unsigned variant) {
    auto it = m_Variants.find(variant);
    if (it != m_Variants.end()) return it->second;
    Program& program = m_Variants[variant];
    const bool room = (variant & k_RoomShape) != 0;
    try {
        program.Gl = room ? std::make_unique<GlProgram>(RoomVertexSource(variant).c_str(), RoomFragmentSource(variant).c_str())
                          : std::make_unique<GlProgram>(VertexSource(variant).c_str(), FragmentSource(variant).c_str());
    } catch (...) {
        m_Variants.erase(variant);
        throw;
    }
    program.Lit = !room;
    GlProgram& p = *program.Gl;
    p.Use();
    m_Current = nullptr;
    if (room) {
        glUniform1i(p.Uniform("uTexture0"), 1);
        return program;
    }
    const char* samplers[] = {"uTexture0", "uTexture1", "uTexture2", "uTexture3", "uTexture4"};
    for (int i = 0; i < 5; ++i) glUniform1i(p.Uniform(samplers[i]), i + 1);
    if (variant & k_Deformed) {
        glUniform1i(p.Uniform("uJointMatrices"), k_JointUnit);
        glUniform1i(p.Uniform("uMorphs"), k_MorphUnit);
    }
    return program;
}

GlProgram& MaterialPass::Use(Program& program) {
    GlProgram& p = *program.Gl;
    if (m_Current != &p) {
        p.Use();
        m_Current = &p;
    }
    // The camera and the lights of the latest Begin, set in each program once it is used after it.
    if (program.Begun != m_Begun) {
        program.Begun = m_Begun;
        glUniformMatrix4fv(p.Uniform("uViewProjection"), 1, GL_FALSE, glm::value_ptr(m_ViewProjection));
        glUniform3fv(p.Uniform("uEye"), 1, glm::value_ptr(m_Eye));
        if (program.Lit) ApplyLights(p, m_Lights);
    }
    return p;
}

MaterialPass::~MaterialPass() {
    glDeleteTextures(1, &m_Gl->JointTexture);
    glDeleteBuffers(1, &m_Gl->JointBuffer);
    glDeleteVertexArrays(1, &m_Gl->Vao);
}

void MaterialPass::FreeGone() { m_Gl->Meshes.FreeGone(); }

const MeshBuffers& MaterialPass::Buffers() const { return m_Gl->Meshes; }

void MaterialPass::Begin(const glm::mat4& viewProjection, const glm::vec3& eye, float clipReach, const SceneLights& lights) {
    // The view mirrors when its projection of the world turns the handedness round.
    m_MirroredView = glm::determinant(glm::mat3(viewProjection)) > 0.0f;
    m_ViewProjection = viewProjection;
    m_Eye = eye;
    m_ClipReach = clipReach;
    m_Lights = lights;
    ++m_Begun;
    // Other passes may have made their programs current since.
    m_Current = nullptr;
}

void MaterialPass::Draw(const MeshDraw& draw) {
    GpuMesh* buffers = m_Gl->Meshes.For(draw.Geometry);
    if (!buffers) return;
    const Mesh& mesh = *draw.Geometry;
    GpuMesh& g = *buffers;
    Gl& gl = *m_Gl;

    const Material& material = MaterialOf(draw);
    const bool content = draw.Style == Shading::Lit;
    const Pose pose = PoseOf(draw, g);
    const bool normals = g.Normals != 0;
    const bool sets[2] = {g.TexCoords[0] != 0, g.TexCoords[1] != 0};
    // The textures a draw can use, each at its coordinate set (which the mesh must have).
    struct Slot {
        std::shared_ptr<const Texture> Image;
        bool Srgb;
        const TextureTransform* Transform;
    };
    static const TextureTransform k_None;
    const Slot slots[5] = {{draw.BaseColor, true, draw.Surface ? &material.BaseColorTransform : &k_None},
                           {content ? material.MetallicRoughnessTexture : nullptr, false, &material.MetallicRoughnessTransform},
                           {content && normals ? material.NormalTexture : nullptr, false, &material.NormalTransform},
                           {content ? material.OcclusionTexture : nullptr, false, &material.OcclusionTransform},
                           {content ? material.EmissiveTexture : nullptr, true, &material.EmissiveTransform}};
    GLint has[5] = {}, set[5] = {};
    glm::mat3 transforms[5];
    for (int i = 0; i < 5; ++i) {
        const TextureTransform& t = *slots[i].Transform;
        set[i] = t.TexCoord == 1 ? 1 : 0;
        transforms[i] = UvMatrix(t);
        const unsigned name = sets[set[i]] ? m_Textures.For(slots[i].Image, slots[i].Srgb) : 0;
        has[i] = name ? 1 : 0;
        if (name) {
            glActiveTexture(GL_TEXTURE1 + static_cast<GLenum>(i));
            glBindTexture(GL_TEXTURE_2D, name);
        }
    }
    glActiveTexture(GL_TEXTURE0);
    const bool posed = content && (pose.Skinned || pose.Morphs > 0);
    unsigned variant = posed ? k_Deformed : 0u;
    for (int i = 0; i < 5; ++i)
        if (has[i]) variant |= 1u << i;
    if (content && material.Alpha == AlphaMode::Mask) variant |= k_CutOut;
    if (!normals) variant |= k_NoNormals;
    if (!content) variant = draw.Style == Shading::PlaneVisual ? k_RoomShape | k_Dotted : variant | k_RoomShape;
    if (draw.Style == Shading::Room && g.FlatNormals) variant |= k_FlatShade;
    GlProgram& p = Use(Variant(variant));
    glBindVertexArray(gl.Vao);
    glUniformMatrix4fv(p.Uniform("uModel"), 1, GL_FALSE, glm::value_ptr(draw.World));
    const glm::mat3 normalMatrix = glm::inverseTranspose(glm::mat3(draw.World));
    glUniformMatrix3fv(p.Uniform("uNormalMatrix"), 1, GL_FALSE, glm::value_ptr(normalMatrix));
    glUniform4fv(p.Uniform("uColor"), 1, glm::value_ptr(draw.Color));
    glUniform1f(p.Uniform("uMetallic"), material.Metallic);
    glUniform1f(p.Uniform("uRoughness"), material.Roughness);
    glUniform1f(p.Uniform("uNormalScale"), material.NormalScale);
    glUniform1f(p.Uniform("uOcclusionStrength"), material.OcclusionStrength);
    glUniform3fv(p.Uniform("uEmissive"), 1, glm::value_ptr(material.Emissive));
    glUniform1i(p.Uniform("uAlphaMode"), content ? static_cast<int>(material.Alpha) : 2);
    glUniform1f(p.Uniform("uAlphaCutoff"), material.AlphaCutoff);
    glUniform1i(p.Uniform("uDoubleSided"), material.DoubleSided || !content ? 1 : 0);

    Attribute(0, g.Positions, 3, glm::vec4(0.0f));
    Attribute(1, g.Normals, 3, {0.0f, 1.0f, 0.0f, 0.0f});
    Attribute(2, g.TexCoords[0], 2, glm::vec4(0.0f));
    Attribute(5, content ? g.TexCoords[1] : 0, 2, glm::vec4(0.0f));
    Attribute(4, content ? g.Colors : 0, 4, glm::vec4(1.0f));
    if (posed) {
        Deform(p, draw, g, pose);
    } else {
        // Another mesh's joints and weights are not left bound where this draw's vertices go.
        glDisableVertexAttribArray(6);
        glDisableVertexAttribArray(7);
    }

    glUniform1iv(p.Uniform("uTexCoord"), 5, set);
    glUniformMatrix3fv(p.Uniform("uTransform"), 5, GL_FALSE, glm::value_ptr(transforms[0]));

    Attribute(3, has[2] ? gl.Meshes.TangentsFor(mesh, g, set[2]) : 0, 4, {1.0f, 0.0f, 0.0f, 1.0f});

    // Front faces wind counter-clockwise in the mesh; a mirroring transform (the camera's own
    // turn from the scene's +z view to GL's -z is one) turns the winding round on the screen.
    const bool mirrored = (glm::determinant(glm::mat3(draw.World)) < 0.0f) != m_MirroredView;
    glFrontFace(mirrored ? GL_CW : GL_CCW);
    if ((content && !material.DoubleSided) || HidesBackFaces(draw, g)) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    } else {
        glDisable(GL_CULL_FACE);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.Indices);
    const auto drawList = [&](GLenum mode, std::size_t from, std::size_t count) {
        if (count == 0) return;
        glDrawElements(mode, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(from * sizeof(std::uint32_t)));
    };
    // Content that is not see-through writes an alpha of 1, as does a room's shape in a solid
    // colour: blending would give what they write.
    const bool covers =
        content ? material.Alpha != AlphaMode::Blend : draw.Style == Shading::Room && draw.Color.a >= 1.0f && !has[0];
    if (covers) glDisable(GL_BLEND);
    glUniform1i(p.Uniform("uUnlit"), material.Unlit ? 1 : 0);
    // The draw's run of the triangles, cut to those the buffer holds.
    std::size_t from = 0, count = g.Triangles;
    if (draw.Triangles) {
        from = std::min(draw.Triangles->First, g.Triangles);
        count = std::min(draw.Triangles->Count, g.Triangles - from);
    }
    drawList(GL_TRIANGLES, from, count - count % 3);
    if (draw.LinesAndPoints) {
        // Lines and points, one pixel wide; without normals they have no side to light: unlit.
        glUniform1i(p.Uniform("uUnlit"), material.Unlit || !normals ? 1 : 0);
        drawList(GL_LINES, g.Triangles, g.Lines);
        drawList(GL_POINTS, g.Triangles + g.Lines, g.Points);
    }
    if (covers) glEnable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
}

bool MaterialPass::HidesBackFaces(const MeshDraw& draw, const GpuMesh& g) const {
    // A room's box seen from outside it, farther than where the near plane cuts into the view:
    // its front faces hide its back ones, which the room's two-sided shading would draw first.
    if (draw.Style != Shading::Room || !g.ClosedConvex) return false;
    // Closed and convex is said of the whole mesh: a run of it may be an open part.
    if (draw.Triangles && (draw.Triangles->First != 0 || draw.Triangles->Count < g.Triangles)) return false;
    glm::vec3 low(std::numeric_limits<float>::max()), high(std::numeric_limits<float>::lowest());
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 corner((i & 1) ? g.High.x : g.Low.x, (i & 2) ? g.High.y : g.Low.y, (i & 4) ? g.High.z : g.Low.z);
        const glm::vec3 p(draw.World * glm::vec4(corner, 1.0f));
        low = glm::min(low, p);
        high = glm::max(high, p);
    }
    const glm::vec3 outside = glm::max(glm::max(low - m_Eye, m_Eye - high), glm::vec3(0.0f));
    return glm::length(outside) > m_ClipReach;
}

MaterialPass::Pose MaterialPass::PoseOf(const MeshDraw& draw, const GpuMesh& g) const {
    Pose pose;
    const std::size_t joints = draw.JointMatrices.size();
    pose.Skinned =
        draw.Style == Shading::Lit && g.Joints && joints > 0 && joints * 4 <= static_cast<std::size_t>(m_Gl->MaxTexels);
    if (draw.Style == Shading::Lit && g.MorphTexture)
        pose.Morphs = LargestWeights(draw.MorphWeights, g.MorphTargets, pose.Targets, pose.Weights);
    return pose;
}

void MaterialPass::Deform(GlProgram& p, const MeshDraw& draw, const GpuMesh& g, const Pose& pose) {
    Gl& gl = *m_Gl;
    glUniform1i(p.Uniform("uSkinned"), pose.Skinned ? 1 : 0);
    if (pose.Skinned) {
        const std::size_t joints = draw.JointMatrices.size();
        glBindBuffer(GL_TEXTURE_BUFFER, gl.JointBuffer);
        glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(joints * sizeof(glm::mat4)), draw.JointMatrices.data(),
                     GL_STREAM_DRAW);
        glBindBuffer(GL_TEXTURE_BUFFER, 0);
        glActiveTexture(GL_TEXTURE0 + k_JointUnit);
        glBindTexture(GL_TEXTURE_BUFFER, gl.JointTexture);
        glUniform1i(p.Uniform("uJointCount"), static_cast<GLint>(joints));
        glBindBuffer(GL_ARRAY_BUFFER, g.Joints);
        glEnableVertexAttribArray(6);
        glVertexAttribIPointer(6, 4, GL_UNSIGNED_SHORT, 0, nullptr);
        Attribute(7, g.Weights, 4, glm::vec4(0.0f));
    } else {
        glDisableVertexAttribArray(6);
        glVertexAttribI4ui(6, 0, 0, 0, 0);
        Attribute(7, 0, 4, glm::vec4(0.0f));
    }
    glUniform1i(p.Uniform("uMorphCount"), pose.Morphs);
    if (pose.Morphs > 0) {
        glUniform1iv(p.Uniform("uMorphTarget"), pose.Morphs, pose.Targets);
        glUniform1fv(p.Uniform("uMorphWeight"), pose.Morphs, pose.Weights);
        glUniform1i(p.Uniform("uVertexCount"), static_cast<GLint>(g.Vertices));
        glActiveTexture(GL_TEXTURE0 + k_MorphUnit);
        glBindTexture(GL_TEXTURE_BUFFER, g.MorphTexture);
    }
    glActiveTexture(GL_TEXTURE0);
}

} // namespace Platform::Graphics
