/*
 * Turns a model's glTF animations into checked clips and later attaches them to the converted
 * package. Within one animation the channels are read first, because they decide how wide each
 * sampler's values are and which element type its output must have; the samplers are read second,
 * from that result. Keys and values pass through the shared accessors and end as flat floats owned
 * by the sampler. ReadAnimations must run before StoreAnimations, which needs the package's skins
 * and meshes in place to check joints and to decide whether a player is wanted. Faults in the
 * input end the load with a PackageError.
 */
#include "platform/bundle/gltf_animation_loader.h"

#include "platform/bundle/gltf.h"
#include "platform/bundle/gltf_accessors.h"
#include "platform/bundle/gltf_template_loader.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

namespace Platform {

namespace {

// The element form glTF allows for a sampler's accessor: key times and translations and scales
// are floats; rotations and morph weights may also be normalized 8- or 16-bit integers.
void CheckAnimationAccessor(const tinygltf::Accessor& accessor, int index, int type, bool normalizedInts,
                            const std::string& where) {
    const int component = accessor.componentType;
    // 32-bit unsigned integers are left out on purpose: they count as neither float nor a
    // permitted integer, so the next test refuses them.
    const bool integer = component == TINYGLTF_COMPONENT_TYPE_BYTE || component == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ||
                         component == TINYGLTF_COMPONENT_TYPE_SHORT || component == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
    if (accessor.type != type || !(component == TINYGLTF_COMPONENT_TYPE_FLOAT || (normalizedInts && integer)))
        throw PackageError(where + ": accessor " + std::to_string(index) + " has the wrong element type");
    // Integers get this far only where normalizedInts let them through, so this concerns rotations
    // and weights: a SHORT rotation passes with the normalized flag and is refused without it.
    if (integer && !accessor.normalized)
        throw PackageError(where + ": accessor " + std::to_string(index) + " holds integers that are not normalized");
}

// Accessor elements as the flat floats a sampler keeps.
template <class V>
std::vector<float> FlatFloats(const MeshArray<V>& elements) {
    // front() must not be called on an empty array, hence the null pointer, which with a length of
    // 0 gives an empty vector. Otherwise the elements are walked as consecutive floats: 5 vec3
    // elements become 15 floats.
    const float* first = elements.empty() ? nullptr : &elements.front()[0];
    return std::vector<float>(first, first + elements.size() * static_cast<std::size_t>(V::length()));
}

// Used in messages only, so a real name is quoted; the clip's own Name is set without quotes in
// ReadClip.
std::string AnimationName(const tinygltf::Animation& animation, std::size_t index) {
    return animation.name.empty() ? "animation " + std::to_string(index) : "animation \"" + animation.name + "\"";
}

// The morph target count of a glTF mesh (every primitive has the same, as glTF requires).
std::size_t TargetCount(const tinygltf::Mesh& mesh) {
    return mesh.primitives.empty() ? 0 : mesh.primitives.front().targets.size();
}

// Holds references only, so the model, accessors and budget must outlive it; ReadAnimations uses
// it as a temporary within one call.
class AnimationReader {
public:
    AnimationReader(const tinygltf::Model& model, GltfAccessors& accessors, DecodeBudget& budget)
        : m_Model(model), m_Accessors(accessors), m_Budget(budget) {}

    AnimationContent Read() {
        AnimationContent out;
        for (std::size_t a = 0; a < m_Model.animations.size(); ++a) out.Clips.push_back(ReadClip(a));
        return out;
    }

private:
    std::shared_ptr<const AnimationClip> ReadClip(std::size_t index) {
        const auto& source = m_Model.animations[index];
        const std::string name = AnimationName(source, index);
        auto clip = std::make_shared<AnimationClip>();
        clip->Name = source.name.empty() ? "animation " + std::to_string(index) : source.name;
        // -1 means that no channel has asked yet. A sampler still at -1 after the channel loop is
        // unused.
        std::vector<int> widths(source.samplers.size(), -1); // the width the channels ask of each sampler
        for (std::size_t c = 0; c < source.channels.size(); ++c) {
            const auto& channel = source.channels[c];
            const std::string where = name + " channel " + std::to_string(c);
            // No node: ignored, as glTF says; "pointer" targets belong to KHR_animation_pointer,
            // which is not read (a package that requires it is refused before this).
            if (channel.target_node == -1 || channel.target_path == "pointer") continue;
            if (channel.target_path != "translation" && channel.target_path != "rotation" && channel.target_path != "scale" &&
                channel.target_path != "weights")
                throw PackageError(where + ": unknown target path \"" + channel.target_path + "\"");
            // -1 was skipped above, so a negative node here is a bad index. The check must precede
            // the weights case, which indexes the nodes with it.
            if (channel.target_node < 0 || channel.target_node >= static_cast<int>(m_Model.nodes.size()))
                throw PackageError(where + ": node " + std::to_string(channel.target_node) + " does not exist");
            if (channel.sampler < 0 || channel.sampler >= static_cast<int>(source.samplers.size()))
                throw PackageError(where + ": sampler " + std::to_string(channel.sampler) + " does not exist");
            AnimationChannel out;
            out.Node = channel.target_node;
            out.Sampler = channel.sampler;
            // Translation has no branch below: it keeps this width and the Path that a new
            // AnimationChannel starts with.
            int width = 3;
            if (channel.target_path == "rotation") {
                out.Path = AnimationPath::Rotation;
                width = 4;
            } else if (channel.target_path == "scale") {
                out.Path = AnimationPath::Scale;
            } else if (channel.target_path == "weights") {
                out.Path = AnimationPath::Weights;
                // For weights the width is the number of morph targets of the node's mesh. A node
                // without a mesh, or with a mesh index out of range, counts as 0 targets and is
                // refused.
                const int mesh = m_Model.nodes[static_cast<std::size_t>(out.Node)].mesh;
                const std::size_t targets = mesh >= 0 && mesh < static_cast<int>(m_Model.meshes.size())
                                                ? TargetCount(m_Model.meshes[static_cast<std::size_t>(mesh)])
                                                : 0;
                if (targets == 0) throw PackageError(where + ": animates morph weights of a node without morph targets");
                width = static_cast<int>(targets);
            }
            // Channels may share a sampler only if they agree on its width. If sampler 0 serves a
            // translation (3) and then a rotation (4), the second channel throws.
            int& wanted = widths[static_cast<std::size_t>(out.Sampler)];
            if (wanted >= 0 && wanted != width)
                throw PackageError(where + ": sampler " + std::to_string(out.Sampler) + " is used for values of another size");
            wanted = width;
            clip->Channels.push_back(out);
        }
        // Runs after the channel loop because ReadSampler needs the finished widths and channel
        // list. Unused samplers are stored too, so that the Sampler index in each channel still
        // matches its place in clip->Samplers.
        for (std::size_t s = 0; s < source.samplers.size(); ++s) {
            clip->Samplers.push_back(ReadSampler(source.samplers[s], std::max(widths[s], 0),
                                                 name + " sampler " + std::to_string(s), clip->Channels, static_cast<int>(s)));
            // Unused samplers have no times, so back() must be guarded. Key times increase, so the
            // last is the sampler's latest, and the clip lasts as long as its longest sampler.
            if (!clip->Samplers.back().Times.empty())
                clip->Duration = std::max(clip->Duration, clip->Samplers.back().Times.back());
        }
        return clip;
    }

    AnimationSampler ReadSampler(const tinygltf::AnimationSampler& source, int width, const std::string& where,
                                 const std::vector<AnimationChannel>& channels, int index) {
        AnimationSampler out;
        out.Width = width;
        if (source.interpolation.empty() || source.interpolation == "LINEAR")
            out.Interpolation = AnimationInterpolation::Linear;
        else if (source.interpolation == "STEP")
            out.Interpolation = AnimationInterpolation::Step;
        else if (source.interpolation == "CUBICSPLINE")
            out.Interpolation = AnimationInterpolation::CubicSpline;
        else
            throw PackageError(where + ": unknown interpolation \"" + source.interpolation + "\"");
        // The interpolation name has been checked by now, so an unknown one is refused even on an
        // unused sampler.
        if (width == 0) return out; // no channel uses it: nothing to read
        out.Times = Read(source.input, TINYGLTF_TYPE_SCALAR, false, where + " input");
        if (out.Times.empty()) throw PackageError(where + ": has no keyframes");
        for (std::size_t k = 0; k < out.Times.size(); ++k) {
            if (out.Times[k] < 0.0f) throw PackageError(fmt::format("{}: key time {} is negative", where, out.Times[k]));
            // Equal times are refused as well: 0, 0.5, 0.5 fails at the third key. Two
            // neighbouring keys therefore have a time span above zero between them.
            if (k > 0 && !(out.Times[k] > out.Times[k - 1]))
                throw PackageError(
                    fmt::format("{}: key times must increase ({} after {})", where, out.Times[k], out.Times[k - 1]));
        }
        // The width alone can't tell the element type: weights for 3 morph targets have width 3
        // like a translation, yet are stored as SCALAR. The channels that use this sampler are
        // asked instead.
        const bool rotation = std::any_of(channels.begin(), channels.end(), [&](const AnimationChannel& c) {
            return c.Sampler == index && c.Path == AnimationPath::Rotation;
        });
        const bool weights = std::any_of(channels.begin(), channels.end(), [&](const AnimationChannel& c) {
            return c.Sampler == index && c.Path == AnimationPath::Weights;
        });
        // Rotations and weights may be normalized integers; translations and scales are floats.
        const int type = rotation ? TINYGLTF_TYPE_VEC4 : weights ? TINYGLTF_TYPE_SCALAR : TINYGLTF_TYPE_VEC3;
        out.Values = Read(source.output, type, rotation || weights, where + " output");
        // CUBICSPLINE stores an in-tangent, a value and an out-tangent for each key. A rotation
        // with 10 keys thus needs 40 floats when LINEAR and 120 when CUBICSPLINE.
        const std::size_t perKey =
            static_cast<std::size_t>(width) * (out.Interpolation == AnimationInterpolation::CubicSpline ? 3 : 1);
        if (out.Values.size() != out.Times.size() * perKey)
            throw PackageError(
                fmt::format("{}: {} output values for {} keys of {} values", where, out.Values.size(), out.Times.size(), perKey));
        return out;
    }

    // Accessor `index` as `type` elements (SCALAR, VEC3 or VEC4), copied into a sampler's own
    // floats and charged as such: what GltfAccessors gives is a view of the package's buffers, or
    // a conversion it charged and shares with every other reader of the accessor.
    std::vector<float> Read(int index, int type, bool normalizedInts, const std::string& where) {
        // Called for its check alone: it throws if the accessor does not exist, which makes the
        // indexing on the next line valid.
        m_Accessors.Count(index, where);
        CheckAnimationAccessor(m_Model.accessors[static_cast<std::size_t>(index)], index, type, normalizedInts, where);
        // The argument only selects V. The budget is charged before FlatFloats makes the copy, so
        // an excessive one is refused before it is allocated; 100 vec3 elements cost 1200 bytes.
        auto flat = [&]<class V>(V) {
            const MeshArray<V> read = m_Accessors.Floats<V>(index, where);
            m_Budget.Charge(static_cast<std::uint64_t>(read.size()) * sizeof(V),
                            [&] { return where + ": accessor " + std::to_string(index); });
            return FlatFloats(read);
        };
        if (type == TINYGLTF_TYPE_SCALAR) return flat(glm::vec1{});
        return type == TINYGLTF_TYPE_VEC3 ? flat(glm::vec3{}) : flat(glm::vec4{});
    }

    const tinygltf::Model& m_Model;
    GltfAccessors& m_Accessors;
    DecodeBudget& m_Budget;
};

// Components that are not an array, such as null, name no player.
bool NamesPlayer(const nlohmann::json& components) {
    return components.is_array() && std::any_of(components.begin(), components.end(), IsAnimationPlayerEntry);
}

// A skinned mesh may name only joints its skin has; the skins and the vertex data come from the
// template conversion.
void CheckJoints(const TemplateNode& node, const TemplateAssets& assets) {
    // Nodes lacking a skin or a mesh, or whose index lies outside the assets, are passed over
    // here. All four joint numbers of a vertex are tested whatever their weights: with 3 joints in
    // the skin, 0 to 2 pass and 3 throws.
    if (node.SkinIndex >= 0 && node.MeshIndex >= 0 && static_cast<std::size_t>(node.SkinIndex) < assets.Skins.size() &&
        static_cast<std::size_t>(node.MeshIndex) < assets.Meshes.size()) {
        const Mesh* mesh = assets.Meshes[static_cast<std::size_t>(node.MeshIndex)].get();
        const std::size_t joints = assets.Skins[static_cast<std::size_t>(node.SkinIndex)]->Joints.size();
        if (mesh)
            for (const glm::u16vec4& j : mesh->Joints)
                for (int c = 0; c < 4; ++c)
                    if (j[c] >= joints)
                        throw PackageError(
                            fmt::format("node \"{}\": its mesh names joint {}, its skin has {}", node.Name, j[c], joints));
    }
    // Descends the whole subtree, so calling it on a template's root covers all its nodes.
    for (const TemplateNode& child : node.Children) CheckJoints(child, assets);
}

} // namespace

bool IsAnimationPlayerEntry(const nlohmann::json& component) {
    // The order matters: a const json object must not be indexed with a key it lacks, so
    // contains() comes before the lookup.
    return component.is_object() && component.contains("type") && component["type"] == "AnimationPlayer";
}

// Weights channels don't count, since they change the mesh's shape and leave the node's transform
// alone. Null clips are skipped.
bool MovesNode(const AnimationContent& content, int node) {
    return std::any_of(content.Clips.begin(), content.Clips.end(), [node](const auto& clip) {
        return clip && std::any_of(clip->Channels.begin(), clip->Channels.end(), [node](const AnimationChannel& c) {
                   return c.Node == node && c.Path != AnimationPath::Weights;
               });
    });
}

AnimationContent ReadAnimations(const tinygltf::Model& model, GltfAccessors& accessors, DecodeBudget& budget) {
    return AnimationReader(model, accessors, budget).Read();
}

void StoreAnimations(AnimationContent content, PackageContent& package) {
    TemplateAssets& assets = *package.Assets;
    // Worked out before the clips are moved away below. Skins or morph targets are enough without
    // a clip, so such a package gets a player too.
    bool moves = !content.Clips.empty() || !assets.Skins.empty() ||
                 std::any_of(assets.Meshes.begin(), assets.Meshes.end(), [](const auto& m) { return m && !m->Targets.empty(); });
    assets.Animations = std::move(content.Clips);
    std::set<Template*> done;
    for (auto& [name, tmpl] : package.Templates) {
        // Several names may lead to the same Template; insert() reports a repeat, and its tree is
        // then not walked again. Null templates are skipped.
        if (!tmpl || !done.insert(tmpl.get()).second) continue;
        CheckJoints(tmpl->Root, assets);
        // The player binds the asset's animated nodes when it is cloned; an author's own entry
        // (to turn autoplay off) is kept as it is.
        if (moves && !NamesPlayer(tmpl->Root.Components)) tmpl->Root.Components.push_back({{"type", "AnimationPlayer"}});
    }
}

} // namespace Platform
