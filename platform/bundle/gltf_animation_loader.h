#pragma once

// The animations of a glTF model: clips (channels on translation, rotation, scale and morph
// weights; STEP, LINEAR and CUBICSPLINE samplers), skins (joints and inverse bind matrices) and the
// vertex data they move (JOINTS_0 / WEIGHTS_0, morph targets). Read in two steps around the
// template conversion, which takes the model's buffers: ReadAnimations first, then
// StoreAnimations puts the result into the converted package: clips and skins into its
// TemplateAssets, skin and morph data onto its meshes, each node's skin onto its template nodes,
// and an "AnimationPlayer" component onto every asset's root that does not name one already.
//
// Every index, count, range and number is checked (packages are outside input) and a fault is a
// PackageError naming the animation, channel, sampler, skin, mesh or accessor. What is read is
// charged to the load's DecodeBudget. Any thread; pure.

#include "platform/bundle/decode_budget.h"
#include "platform/bundle/gltf_namespace.h"
#include "platform/scene/template.h"

#include <memory>
#include <vector>

namespace tinygltf {
struct Model;
}

namespace Platform {

struct PackageContent;

struct AnimationContent {
    struct MeshData {
        std::vector<glm::u16vec4> Joints;
        std::vector<glm::vec4> Weights;
        std::vector<MorphTarget> MorphTargets;
        std::vector<float> MorphWeights;
        std::size_t Vertices = 0;
    };
    std::vector<std::shared_ptr<const AnimationClip>> Clips;
    std::vector<std::shared_ptr<const Skin>> Skins;
    std::vector<int> NodeSkins;   // per glTF node: its skin, or -1
    std::vector<MeshData> Meshes; // per glTF mesh
};

AnimationContent ReadAnimations(const tinygltf::Model& model, DecodeBudget& budget);
void StoreAnimations(AnimationContent content, PackageContent& package);

} // namespace Platform
