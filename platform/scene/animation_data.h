#pragma once

// The animation data of a template: clips of keyframed node transforms and morph weights, and
// skins (joints with their inverse bind matrices). Plain data, like the meshes beside it in
// template.h: a loader fills it, platform/render plays it. Nodes are named by the numbers the
// loader gave them (TemplateNode::SourceIndex, a glTF node index for a package).

#include <glm/mat4x4.hpp>

#include <memory>
#include <string>
#include <vector>

namespace Platform {

enum class AnimationPath { Translation, Rotation, Scale, Weights };
enum class AnimationInterpolation { Step, Linear, CubicSpline };

// Keyframes: Times ascending; Values holds Width floats per key (three groups of Width per key for
// CubicSpline: in-tangent, value, out-tangent). Width is 3 for translation and scale, 4 for a
// rotation (x, y, z, w) and the morph target count for weights.
struct AnimationSampler {
    std::vector<float> Times;
    std::vector<float> Values;
    int Width = 0;
    AnimationInterpolation Interpolation = AnimationInterpolation::Linear;
};

struct AnimationChannel {
    int Sampler = 0; // index into the clip's samplers
    int Node = 0;    // SourceIndex of the target node
    AnimationPath Path = AnimationPath::Translation;
};

struct AnimationClip {
    std::string Name;
    float Duration = 0.0f; // the last key time of any sampler
    std::vector<AnimationSampler> Samplers;
    std::vector<AnimationChannel> Channels;
};

struct Skin {
    std::string Name;
    std::vector<int> Joints;                    // SourceIndex of each joint node
    std::vector<glm::mat4> InverseBindMatrices; // one per joint
    int Skeleton = -1;                          // the common root's glTF index, or -1
};

} // namespace Platform
