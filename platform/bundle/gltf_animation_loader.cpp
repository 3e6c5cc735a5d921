#include "platform/bundle/gltf_animation_loader.h"

#include "platform/bundle/gltf.h"
#include "platform/bundle/gltf_template_loader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

namespace Platform {

namespace {

constexpr int k_Float = TINYGLTF_COMPONENT_TYPE_FLOAT;
constexpr int k_Byte = TINYGLTF_COMPONENT_TYPE_BYTE;
constexpr int k_UByte = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
constexpr int k_Short = TINYGLTF_COMPONENT_TYPE_SHORT;
constexpr int k_UShort = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;

bool Finite(float v) { return std::isfinite(v); }

// Reads accessors straight from the model's buffers, checking every range first.
class AccessorReader {
public:
    AccessorReader(const tinygltf::Model& model, DecodeBudget& budget) : m_Model(model), m_Budget(budget) {}

    // The elements of accessor `index` as floats, `Components(type)` per element. Integer
    // components are allowed only when `normalizedInts` and the accessor is normalized; they
    // convert as glTF specifies for normalized values.
    std::vector<float> Floats(int index, int type, bool normalizedInts, const std::string& where) {
        const Span span = Locate(index, type,
                                 normalizedInts ? std::initializer_list<int>{k_Float, k_Byte, k_UByte, k_Short, k_UShort}
                                                : std::initializer_list<int>{k_Float},
                                 where);
        if (span.ComponentType != k_Float && !span.Normalized)
            throw PackageError(where + ": accessor " + std::to_string(index) + " holds integers that are not normalized");
        const std::size_t width = static_cast<std::size_t>(tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(type)));
        m_Budget.Charge(static_cast<std::uint64_t>(span.Count) * width * sizeof(float),
                        where + ": accessor " + std::to_string(index));
        std::vector<float> out(span.Count * width, 0.0f);
        if (!span.Data) return out; // an accessor without a buffer view is all zeros
        const std::size_t size = ComponentSize(span.ComponentType);
        for (std::size_t i = 0; i < span.Count; ++i) {
            const std::uint8_t* element = span.Data + i * span.Stride;
            for (std::size_t c = 0; c < width; ++c) {
                const std::uint8_t* p = element + c * size;
                float& v = out[i * width + c];
                switch (span.ComponentType) {
                case k_Float: std::memcpy(&v, p, 4); break;
                case k_Byte: v = std::max(static_cast<float>(static_cast<std::int8_t>(*p)) / 127.0f, -1.0f); break;
                case k_UByte: v = static_cast<float>(*p) / 255.0f; break;
                case k_Short: {
                    std::int16_t s;
                    std::memcpy(&s, p, 2);
                    v = std::max(static_cast<float>(s) / 32767.0f, -1.0f);
                    break;
                }
                default: {
                    std::uint16_t s;
                    std::memcpy(&s, p, 2);
                    v = static_cast<float>(s) / 65535.0f;
                    break;
                }
                }
                if (!Finite(v))
                    throw PackageError(where + ": accessor " + std::to_string(index) +
                                       " holds a value that is not a finite number");
            }
        }
        return out;
    }

    std::size_t Count(int index, const std::string& where) const {
        if (index < 0 || index >= static_cast<int>(m_Model.accessors.size()))
            throw PackageError(where + ": accessor " + std::to_string(index) + " does not exist");
        return m_Model.accessors[static_cast<std::size_t>(index)].count;
    }

private:
    struct Span {
        const std::uint8_t* Data = nullptr; // null: no buffer view, all zeros
        std::size_t Stride = 0;
        std::size_t Count = 0;
        int ComponentType = 0;
        bool Normalized = false;
    };

    static std::size_t ComponentSize(int componentType) {
        return static_cast<std::size_t>(tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(componentType)));
    }

    Span Locate(int index, int type, std::initializer_list<int> componentTypes, const std::string& where) const {
        if (index < 0 || index >= static_cast<int>(m_Model.accessors.size()))
            throw PackageError(where + ": accessor " + std::to_string(index) + " does not exist");
        const auto& accessor = m_Model.accessors[static_cast<std::size_t>(index)];
        const std::string name = where + ": accessor " + std::to_string(index);
        if (accessor.sparse.isSparse) throw PackageError(name + ": sparse accessors are not supported");
        if (accessor.type != type ||
            std::find(componentTypes.begin(), componentTypes.end(), accessor.componentType) == componentTypes.end())
            throw PackageError(name + " has the wrong element type");
        Span span;
        span.Count = accessor.count;
        span.ComponentType = accessor.componentType;
        span.Normalized = accessor.normalized;
        const std::uint64_t elementSize =
            static_cast<std::uint64_t>(ComponentSize(accessor.componentType)) *
            static_cast<std::uint64_t>(tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(type)));
        if (accessor.bufferView < 0) {
            if (accessor.bufferView != -1)
                throw PackageError(name + ": buffer view " + std::to_string(accessor.bufferView) + " does not exist");
            return span;
        }
        if (accessor.bufferView >= static_cast<int>(m_Model.bufferViews.size()))
            throw PackageError(name + ": buffer view " + std::to_string(accessor.bufferView) + " does not exist");
        const auto& view = m_Model.bufferViews[static_cast<std::size_t>(accessor.bufferView)];
        if (view.buffer < 0 || view.buffer >= static_cast<int>(m_Model.buffers.size()))
            throw PackageError(name + ": buffer view " + std::to_string(accessor.bufferView) + " has no buffer");
        const auto& buffer = m_Model.buffers[static_cast<std::size_t>(view.buffer)].data;
        if (static_cast<std::uint64_t>(view.byteOffset) + view.byteLength > buffer.size())
            throw PackageError(name + ": buffer view " + std::to_string(accessor.bufferView) + " runs past its buffer");
        span.Stride = view.byteStride != 0 ? view.byteStride : static_cast<std::size_t>(elementSize);
        if (span.Stride < elementSize || span.Stride > 255) throw PackageError(name + " has an invalid stride");
        if (span.Count == 0) return span;
        // Bounding the count first keeps (count - 1) * stride far from overflowing.
        if (span.Count > buffer.size()) throw PackageError(name + " runs past its buffer view");
        const std::uint64_t end = static_cast<std::uint64_t>(accessor.byteOffset) +
                                  static_cast<std::uint64_t>(span.Count - 1) * span.Stride + elementSize;
        if (end > view.byteLength) throw PackageError(name + " runs past its buffer view");
        span.Data = buffer.data() + view.byteOffset + accessor.byteOffset;
        return span;
    }

    const tinygltf::Model& m_Model;
    DecodeBudget& m_Budget;
};

std::string AnimationName(const tinygltf::Animation& animation, std::size_t index) {
    return animation.name.empty() ? "animation " + std::to_string(index) : "animation \"" + animation.name + "\"";
}

// The morph target count of a glTF mesh (every primitive has the same, as glTF requires).
std::size_t TargetCount(const tinygltf::Mesh& mesh) {
    return mesh.primitives.empty() ? 0 : mesh.primitives.front().targets.size();
}

class AnimationReader {
public:
    AnimationReader(const tinygltf::Model& model, DecodeBudget& budget)
        : m_Model(model), m_Reader(model, budget), m_Budget(budget) {}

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
            if (channel.target_node < 0 || channel.target_node >= static_cast<int>(m_Model.nodes.size()))
                throw PackageError(where + ": node " + std::to_string(channel.target_node) + " does not exist");
            if (channel.sampler < 0 || channel.sampler >= static_cast<int>(source.samplers.size()))
                throw PackageError(where + ": sampler " + std::to_string(channel.sampler) + " does not exist");
            AnimationChannel out;
            out.Node = channel.target_node;
            out.Sampler = channel.sampler;
            int width = 3;
            if (channel.target_path == "rotation") {
                out.Path = AnimationPath::Rotation;
                width = 4;
            } else if (channel.target_path == "scale") {
                out.Path = AnimationPath::Scale;
            } else if (channel.target_path == "weights") {
                out.Path = AnimationPath::Weights;
                const int mesh = m_Model.nodes[static_cast<std::size_t>(out.Node)].mesh;
                const std::size_t targets = mesh >= 0 && mesh < static_cast<int>(m_Model.meshes.size())
                                                ? TargetCount(m_Model.meshes[static_cast<std::size_t>(mesh)])
                                                : 0;
                if (targets == 0) throw PackageError(where + ": animates morph weights of a node without morph targets");
                width = static_cast<int>(targets);
            }
            int& wanted = widths[static_cast<std::size_t>(out.Sampler)];
            if (wanted >= 0 && wanted != width)
                throw PackageError(where + ": sampler " + std::to_string(out.Sampler) + " is used for values of another size");
            wanted = width;
            clip->Channels.push_back(out);
        }
        for (std::size_t s = 0; s < source.samplers.size(); ++s) {
            clip->Samplers.push_back(ReadSampler(source.samplers[s], std::max(widths[s], 0),
                                                 name + " sampler " + std::to_string(s), clip->Channels, static_cast<int>(s)));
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
        if (width == 0) return out; // no channel uses it: nothing to read
        out.Times = m_Reader.Floats(source.input, TINYGLTF_TYPE_SCALAR, false, where + " input");
        if (out.Times.empty()) throw PackageError(where + ": has no keyframes");
        for (std::size_t k = 0; k < out.Times.size(); ++k) {
            if (out.Times[k] < 0.0f) throw PackageError(fmt::format("{}: key time {} is negative", where, out.Times[k]));
            if (k > 0 && !(out.Times[k] > out.Times[k - 1]))
                throw PackageError(
                    fmt::format("{}: key times must increase ({} after {})", where, out.Times[k], out.Times[k - 1]));
        }
        const bool rotation = std::any_of(channels.begin(), channels.end(), [&](const AnimationChannel& c) {
            return c.Sampler == index && c.Path == AnimationPath::Rotation;
        });
        const bool weights = std::any_of(channels.begin(), channels.end(), [&](const AnimationChannel& c) {
            return c.Sampler == index && c.Path == AnimationPath::Weights;
        });
        // Rotations and weights may be normalized integers; translations and scales are floats.
        const int type = rotation ? TINYGLTF_TYPE_VEC4 : weights ? TINYGLTF_TYPE_SCALAR : TINYGLTF_TYPE_VEC3;
        out.Values = m_Reader.Floats(source.output, type, rotation || weights, where + " output");
        const std::size_t perKey =
            static_cast<std::size_t>(width) * (out.Interpolation == AnimationInterpolation::CubicSpline ? 3 : 1);
        if (out.Values.size() != out.Times.size() * perKey)
            throw PackageError(
                fmt::format("{}: {} output values for {} keys of {} values", where, out.Values.size(), out.Times.size(), perKey));
        return out;
    }

    const tinygltf::Model& m_Model;
    AccessorReader m_Reader;
    DecodeBudget& m_Budget;
};

bool NamesPlayer(const nlohmann::json& components) {
    if (!components.is_array()) return false;
    return std::any_of(components.begin(), components.end(), [](const nlohmann::json& c) {
        return c.is_object() && c.contains("type") && c["type"] == "AnimationPlayer";
    });
}

// A skinned mesh may name only joints its skin has; the skins and the vertex data come from the
// template conversion.
void CheckJoints(const TemplateNode& node, const TemplateAssets& assets) {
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
    for (const TemplateNode& child : node.Children) CheckJoints(child, assets);
}

} // namespace

AnimationContent ReadAnimations(const tinygltf::Model& model, DecodeBudget& budget) {
    return AnimationReader(model, budget).Read();
}

void StoreAnimations(AnimationContent content, PackageContent& package) {
    TemplateAssets& assets = *package.Assets;
    bool moves = !content.Clips.empty() || !assets.Skins.empty() ||
                 std::any_of(assets.Meshes.begin(), assets.Meshes.end(), [](const auto& m) { return m && !m->Targets.empty(); });
    assets.Animations = std::move(content.Clips);
    std::set<Template*> done;
    for (auto& [name, tmpl] : package.Templates) {
        if (!tmpl || !done.insert(tmpl.get()).second) continue;
        CheckJoints(tmpl->Root, assets);
        // The player binds the asset's animated nodes when it is cloned; an author's own entry
        // (to turn autoplay off) is kept as it is.
        if (moves && !NamesPlayer(tmpl->Root.Components)) tmpl->Root.Components.push_back({{"type", "AnimationPlayer"}});
    }
}

} // namespace Platform
