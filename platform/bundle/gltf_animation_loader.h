#pragma once

// The animations of a glTF model: clips (channels on translation, rotation, scale and morph
// weights; STEP, LINEAR and CUBICSPLINE samplers). The skins and the vertex data they move
// (JOINTS_0 / WEIGHTS_0, morph targets) are read by the template conversion. Read in two steps
// around that conversion: ReadAnimations first, through the conversion's own GltfAccessors, then
// StoreAnimations puts the clips into the converted package's TemplateAssets, checks that every
// skinned mesh names only joints of its skin, and adds an "AnimationPlayer" component to every
// asset's root that does not name one already, when anything can move.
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

class GltfAccessors;
struct PackageContent;

struct AnimationContent {
    std::vector<std::shared_ptr<const AnimationClip>> Clips;
};

AnimationContent ReadAnimations(const tinygltf::Model& model, GltfAccessors& accessors, DecodeBudget& budget);
void StoreAnimations(AnimationContent content, PackageContent& package);

// Whether a clip has a translation, rotation or scale channel on glTF node `node`.
bool MovesNode(const AnimationContent& content, int node);
// Whether a component entry of a node is an "AnimationPlayer".
bool IsAnimationPlayerEntry(const nlohmann::json& component);

} // namespace Platform
