#pragma once

// Draws meshes (all their triangles, or a draw's run of them) with their materials: the room's shapes in their own colours (the
// camera image), plane visuals translucent with a dot pattern, and the viewer's content with the metallic-roughness BRDF of
// glTF 2.0 (base colour, metalness and roughness, normal, occlusion and emissive maps, vertex colours, alpha cut-outs, unlit
// materials) in the scene's lights. Content is shaded in linear light and written as sRGB. A single-sided material's back faces
// are culled. Geometry goes to GL once per mesh (MeshBuffers); tangents are made once for a
// normal-mapped mesh that has none. A draw's pose (joint matrices, morph weights) deforms its
// mesh in the vertex shader, its normals and tangents with it.

#include "platform/graphics/frame_scene.h"
#include "platform/graphics/scene_lights.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <memory>

namespace Platform::Graphics {

class GlProgram;
class MeshBuffers;
struct GpuMesh;
class TextureCache;

class MaterialPass {
public:
    // How many morph targets a draw blends at once (its largest weights).
    static constexpr int k_MorphSlots = 32;

    explicit MaterialPass(TextureCache& textures);
    ~MaterialPass();
    MaterialPass(const MaterialPass&) = delete;
    MaterialPass& operator=(const MaterialPass&) = delete;

    // Sets the camera and the lights for the draws that follow. `clipReach`: how far from the eye
    // the near plane cuts into what is in view.
    void Begin(const glm::mat4& viewProjection, const glm::vec3& eye, float clipReach, const SceneLights& lights);
    // Draws one mesh (nothing for a mesh without positions or with indices past them). A draw
    // that covers what lies behind it is written without blending (the same pixels, with less
    // work), so blending must be on for the others.
    void Draw(const MeshDraw& draw);
    // Once a frame: frees the buffers of meshes that are gone.
    void FreeGone();
    const MeshBuffers& Buffers() const;

private:
    struct Gl;
    // What of a draw's pose the vertex shader applies: its joints (when its mesh has them), and
    // the targets of its largest morph weights.
    struct Pose {
        bool Skinned = false;
        int Morphs = 0;
        int Targets[k_MorphSlots] = {};
        float Weights[k_MorphSlots] = {};
    };
    Pose PoseOf(const MeshDraw& draw, const GpuMesh& buffers) const;
    // Whether a draw's back faces are hidden behind its front ones wherever they are in view.
    bool HidesBackFaces(const MeshDraw& draw, const GpuMesh& buffers) const;
    // Sets the posed program's skinning and morphing for a draw.
    void Deform(GlProgram& program, const MeshDraw& draw, const GpuMesh& buffers, const Pose& pose);
    struct Program {
        std::unique_ptr<GlProgram> Gl;
        std::uint64_t Begun = 0; // the Begin whose camera and lights it has
        bool Lit = false;
    };
    // The program of a variant (the room's or content's, and which of its features), compiled at
    // its first use.
    Program& Variant(unsigned variant);
    // Makes the program current, with the camera and lights of the latest Begin.
    GlProgram& Use(Program& program);
    TextureCache& m_Textures;
    std::map<unsigned, Program> m_Variants; // the room's and content's programs
    GlProgram* m_Current = nullptr;
    std::unique_ptr<Gl> m_Gl;
    bool m_MirroredView = false;
    glm::mat4 m_ViewProjection{1.0f};
    glm::vec3 m_Eye{0.0f};
    float m_ClipReach = 0.0f;
    SceneLights m_Lights;
    std::uint64_t m_Begun = 0;
};

// The material a draw is shaded with: its own, or a smooth-ish painted surface for a draw that
// names none (blended when its colour is see-through).
const Material& MaterialOf(const MeshDraw& draw);
// Whether a draw is blended over what lies behind it (drawn after everything opaque).
bool IsBlended(const MeshDraw& draw);

} // namespace Platform::Graphics
