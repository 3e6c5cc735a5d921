#include "platform/bundle/gltf_template_loader.h"

#include "platform/bundle/gltf.h"
#include "platform/bundle/gltf_accessors.h"
#include "platform/bundle/gltf_animation_loader.h"
#include "platform/bundle/gltf_materials.h"
#include "platform/bundle/gltf_meshes.h"
#include "platform/log/quote_for_message.h"

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <set>
#include <tuple>

namespace Platform {

namespace {

// Packages are outside input: node depth is bounded before anything recurses.
constexpr int k_MaxNodeDepth = 128;

// A name from the package as a message quotes it.
std::string Quoted(std::string_view name) { return "\"" + QuoteForMessage(CutForMessage(name)) + "\""; }

// For messages only: six significant digits, so 0.5 prints as "0.5" and 1e40 as "1e+40".
std::string Number(double v) { return fmt::format("{:g}", v); }

std::string Numbers(const std::vector<double>& values) {
    std::string out;
    for (double v : values) out += (out.empty() ? "" : ", ") + Number(v);
    return "(" + out + ")";
}

// A value that survives the conversion to float as a finite number.
bool FiniteAsFloat(double v) { return std::isfinite(v) && std::abs(v) <= std::numeric_limits<float>::max(); }

class GltfTemplateLoader {
public:
    // Both are held by reference and must outlive the loader. The model is consumed: Build moves
    // its buffers and image pixels out.
    GltfTemplateLoader(tinygltf::Model& model, DecodeBudget& budget) : m_Model(model), m_Budget(budget) {}

    // One GltfAccessors, which takes the model's buffers, reads the animations as well as the
    // meshes and skins. Animations come first, so that their faults are found before the meshes'.
    PackageContent Build(const std::string& fallbackName) {
        GltfAccessors accessors(m_Model, m_Budget);
        AnimationContent animations = ReadAnimations(m_Model, accessors, m_Budget);
        PackageContent bundle = Convert(accessors, fallbackName, animations);
        StoreAnimations(std::move(animations), bundle);
        return bundle;
    }

private:
    PackageContent Convert(GltfAccessors& accessors, const std::string& fallbackName, const AnimationContent& animations) {
        PackageContent bundle;
        m_Bundle = &bundle;
        bundle.Assets->Textures = ConvertTextures(m_Model);
        bundle.Assets->Materials = ConvertMaterials(m_Model, bundle.Assets->Textures);
        ConvertedMeshes meshes = ConvertMeshes(m_Model, accessors, m_Budget, [this] { return DefaultMaterial(); });
        bundle.Assets->Meshes = std::move(meshes.Meshes);
        m_MeshMaterials = std::move(meshes.MaterialSlots);
        bundle.Notes = std::move(meshes.Notes);
        ConvertSkins(accessors);
        CheckHierarchy();

        if (m_Model.scenes.empty()) return bundle; // a package without assets
        int sceneIndex = m_Model.defaultScene >= 0 ? m_Model.defaultScene : 0;
        if (sceneIndex >= static_cast<int>(m_Model.scenes.size()))
            throw PackageError("the default scene " + std::to_string(sceneIndex) + " does not exist");
        const auto& scene = m_Model.scenes[static_cast<std::size_t>(sceneIndex)];
        bundle.Name = scene.name.empty() ? fallbackName : scene.name;
        // Template sources name the package and asset in messages only: cut like every quoted name.
        const std::string source = bundle.Name.empty() ? std::string("package") : CutForMessage(bundle.Name);
        std::vector<std::shared_ptr<Template>> roots;
        for (int root : scene.nodes) {
            if (root < 0 || root >= static_cast<int>(m_Model.nodes.size()))
                throw PackageError("scene node " + std::to_string(root) + " does not exist");
            if (m_HasParent[static_cast<std::size_t>(root)])
                throw PackageError("scene node " + Quoted(NodeName(root)) + " is also a child of another node");
            auto tmpl = std::make_shared<Template>();
            const std::string name = NodeName(root);
            tmpl->Source = source + "/" + CutForMessage(name);
            tmpl->Assets = bundle.Assets;
            tmpl->Root = ConvertNode(NodeLink{nullptr, root}, 0);
            roots.push_back(tmpl);
            // The first of several equally named roots is the one found, as a lookup by name would.
            if (bundle.Templates.emplace(name, std::move(tmpl)).second) bundle.AssetOrder.push_back(name);
        }
        // The whole scene under the package's name, so that naming the package places the model.
        if (!bundle.Name.empty() && !roots.empty() && !bundle.Templates.count(bundle.Name)) {
            std::shared_ptr<Template> whole;
            if (roots.size() == 1 && !HasPlaceOfItsOwn(roots.front()->Root, animations)) {
                whole = roots.front(); // the same template: its node paths stay as they are
            } else {
                whole = std::make_shared<Template>();
                whole->Source = source;
                whole->Assets = bundle.Assets;
                whole->Root.Name = bundle.Name;
                for (const auto& r : roots) whole->Root.Children.push_back(r->Root);
                if (roots.size() == 1) {
                    TakePlayerEntries(whole->Root.Children.front(), whole->Root);
                    whole->ReferencesFromChild = true;
                }
            }
            bundle.Templates.emplace(bundle.Name, whole);
        }
        return bundle;
    }

    // The viewer places, turns, scales and resets the root of the asset it clones, and a clip on
    // that root would fight it, so its channels do not play there. A single root with a transform
    // or such channels of its own therefore goes below a node of the package's name, as several
    // roots do, and the viewer places that node instead.
    static bool HasPlaceOfItsOwn(const TemplateNode& root, const AnimationContent& animations) {
        const bool identity =
            root.Position == glm::vec3(0.0f) && root.Scale == glm::vec3(1.0f) &&
            (root.Rotation == glm::quat(1.0f, 0.0f, 0.0f, 0.0f) || root.Rotation == glm::quat(-1.0f, 0.0f, 0.0f, 0.0f));
        return !identity || MovesNode(animations, root.SourceIndex);
    }

    // An author's AnimationPlayer on the root (its autoplay choice) moves up to the node that
    // holds it: there it plays the root's channels like any node's, where on the root it would
    // hold the root still.
    static void TakePlayerEntries(TemplateNode& from, TemplateNode& to) {
        if (!from.Components.is_array()) return;
        nlohmann::json kept = nlohmann::json::array();
        for (auto& entry : from.Components) (IsAnimationPlayerEntry(entry) ? to.Components : kept).push_back(std::move(entry));
        from.Components = std::move(kept);
    }

    // The index must be valid already. Callers check it first, or rely on CheckHierarchy having
    // checked the children.
    std::string NodeName(int index) const {
        const auto& name = m_Model.nodes[static_cast<std::size_t>(index)].name;
        return name.empty() ? UnnamedNodeName(index) : name;
    }

    // Skins are kept for the renderer: joints by glTF node index, checked to exist.
    void ConvertSkins(GltfAccessors& accessors) {
        for (std::size_t i = 0; i < m_Model.skins.size(); ++i) {
            const auto& source = m_Model.skins[i];
            const std::string where = "skin " + std::to_string(i);
            auto skin = std::make_shared<Skin>();
            skin->Name = source.name;
            for (int joint : source.joints)
                if (joint < 0 || static_cast<std::size_t>(joint) >= m_Model.nodes.size())
                    throw PackageError(where + ": joint node " + std::to_string(joint) + " does not exist");
            skin->Joints = source.joints;
            if (source.skeleton >= static_cast<int>(m_Model.nodes.size()) || source.skeleton < -1)
                throw PackageError(where + ": skeleton node " + std::to_string(source.skeleton) + " does not exist");
            skin->Skeleton = source.skeleton;
            if (source.inverseBindMatrices >= 0) {
                skin->InverseBindMatrices = accessors.Matrices(source.inverseBindMatrices, where + ": inverseBindMatrices");
                if (skin->InverseBindMatrices.size() < skin->Joints.size())
                    throw PackageError(where + ": fewer inverse bind matrices than joints");
                skin->InverseBindMatrices.resize(skin->Joints.size());
            } else {
                skin->InverseBindMatrices.assign(skin->Joints.size(), glm::mat4(1.0f));
            }
            m_Bundle->Assets->Skins.push_back(std::move(skin));
        }
    }

    // Index of the material for primitives that name none, made on first use so that a package
    // that does not need it gets no extra entry. It goes after the package's own: with 3 materials
    // it becomes number 3 and the others keep theirs.
    int DefaultMaterial() {
        if (m_DefaultMaterial < 0) {
            auto material = std::make_shared<Material>();
            material->Name = "Default";
            m_DefaultMaterial = static_cast<int>(m_Bundle->Assets->Materials.size());
            m_Bundle->Assets->Materials.push_back(std::move(material));
        }
        return m_DefaultMaterial;
    }

    void CheckHierarchy() {
        const std::size_t n = m_Model.nodes.size();
        m_HasParent.assign(n, false);
        for (std::size_t i = 0; i < n; ++i) {
            for (int child : m_Model.nodes[i].children) {
                if (child < 0 || child >= static_cast<int>(n))
                    throw PackageError("node " + Quoted(NodeName(static_cast<int>(i))) + ": child " + std::to_string(child) +
                                       " does not exist");
                if (m_HasParent[static_cast<std::size_t>(child)])
                    throw PackageError("node " + Quoted(NodeName(child)) + " has more than one parent");
                m_HasParent[static_cast<std::size_t>(child)] = true;
            }
        }
        // With one parent each and parentless roots, no loop is reachable from a root; the depth
        // limit of ConvertNode still bounds the recursion.
    }

    // A node's place in the hierarchy as a link to its parent's: the path is spelled out only
    // for a message, so that deep hierarchies of long names cost nothing until something fails.
    struct NodeLink {
        const NodeLink* Parent = nullptr;
        int Index = -1;
    };

    // "node \"Root/Arm/Hand\"", names cut for the message.
    std::string Where(const NodeLink& at) const {
        std::vector<std::string_view> names;
        for (const NodeLink* l = &at; l; l = l->Parent) {
            const auto& name = m_Model.nodes[static_cast<std::size_t>(l->Index)].name;
            names.push_back(name.empty() ? std::string_view(m_Unnamed.emplace_back(UnnamedNodeName(l->Index))) : name);
        }
        std::reverse(names.begin(), names.end());
        return "node \"" + QuoteForMessage(PathForMessage(names)) + "\"";
    }

    void CheckFinite(const std::vector<double>& values, const NodeLink& at, const char* what) const {
        for (double v : values)
            if (!FiniteAsFloat(v)) throw PackageError(fmt::format("{}: {} value {} is out of range", Where(at), what, Number(v)));
    }

    void ReadTransform(const tinygltf::Node& source, const NodeLink& at, TemplateNode& node) const {
        if (!source.matrix.empty()) {
            if (source.matrix.size() != 16) throw PackageError(Where(at) + ": its matrix does not have 16 values");
            CheckFinite(source.matrix, at, "matrix");
            glm::mat4 matrix(1.0f);
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r) matrix[c][r] = static_cast<float>(source.matrix[static_cast<std::size_t>(c * 4 + r)]);
            glm::vec3 skew;
            glm::vec4 perspective;
            if (!glm::decompose(matrix, node.Scale, node.Rotation, node.Position, skew, perspective) ||
                !std::isfinite(node.Rotation.w) || !std::isfinite(node.Scale.x) || !std::isfinite(node.Scale.y) ||
                !std::isfinite(node.Scale.z))
                throw PackageError(Where(at) + ": its matrix " + Numbers(source.matrix) + " is not a transform");
            return;
        }
        if (source.translation.size() == 3) {
            CheckFinite(source.translation, at, "translation");
            node.Position = glm::vec3(source.translation[0], source.translation[1], source.translation[2]);
        }
        if (source.rotation.size() == 4) { // glTF order is x, y, z, w
            CheckFinite(source.rotation, at, "rotation");
            const glm::quat q(static_cast<float>(source.rotation[3]), static_cast<float>(source.rotation[0]),
                              static_cast<float>(source.rotation[1]), static_cast<float>(source.rotation[2]));
            if (!(glm::length(q) > 1e-6f))
                throw PackageError(Where(at) + ": rotation " + Numbers(source.rotation) + " is not a rotation");
            node.Rotation = glm::normalize(q);
        }
        if (source.scale.size() == 3) {
            CheckFinite(source.scale, at, "scale");
            node.Scale = glm::vec3(source.scale[0], source.scale[1], source.scale[2]);
        }
    }

    TemplateNode ConvertNode(const NodeLink& at, int depth) {
        const int index = at.Index;
        if (depth > k_MaxNodeDepth)
            throw PackageError(Where(at) + ": the hierarchy is deeper than " + std::to_string(k_MaxNodeDepth) +
                               " levels (or loops)");
        const auto& source = m_Model.nodes[static_cast<std::size_t>(index)];
        TemplateNode node;
        node.Name = NodeName(index);
        node.SourceIndex = index;
        if (source.skin >= static_cast<int>(m_Model.skins.size()) || source.skin < -1)
            throw PackageError(Where(at) + ": skin " + std::to_string(source.skin) + " does not exist");
        node.SkinIndex = source.skin;
        ReadTransform(source, at, node);

        if (source.mesh >= 0 || source.mesh < -1) {
            if (source.mesh >= static_cast<int>(m_Model.meshes.size()) || source.mesh < -1)
                throw PackageError(Where(at) + ": mesh " + std::to_string(source.mesh) + " does not exist");
            node.MeshIndex = source.mesh;
            node.MaterialIndices = m_MeshMaterials[static_cast<std::size_t>(source.mesh)];
        }

        ReadExtras(source.extras_json_string, at, node);

        node.Children.reserve(source.children.size());
        for (int child : source.children) node.Children.push_back(ConvertNode(NodeLink{&at, child}, depth + 1));
        return node;
    }

    void ReadExtras(const std::string& text, const NodeLink& at, TemplateNode& node) const {
        if (text.empty()) return;
        nlohmann::json extras = nlohmann::json::parse(text, nullptr, false);
        if (extras.is_discarded()) throw PackageError(Where(at) + ": its extras are not JSON");
        if (!extras.is_object()) return; // extras of another tool: not ours to read
        if (auto tag = extras.find("tag"); tag != extras.end()) {
            if (!tag->is_string()) throw PackageError(Where(at) + ": \"tag\" must be a string");
            node.Tag = tag->get<std::string>();
        }
        if (auto active = extras.find("active"); active != extras.end()) {
            if (!active->is_boolean()) throw PackageError(Where(at) + ": \"active\" must be true or false");
            node.Active = active->get<bool>();
        }
        if (auto components = extras.find("components"); components != extras.end()) {
            if (!components->is_array()) throw PackageError(Where(at) + ": \"components\" must be a list");
            for (std::size_t i = 0; i < components->size(); ++i) {
                const auto& component = (*components)[i];
                if (!component.is_object() || !component.contains("type") || !component["type"].is_string())
                    throw PackageError(Where(at) + ": component " + std::to_string(i) +
                                       " must be an object with a \"type\" name");
            }
            node.Components = std::move(*components);
        }
    }

    tinygltf::Model& m_Model;
    DecodeBudget& m_Budget;
    PackageContent* m_Bundle = nullptr;
    std::vector<std::vector<int>> m_MeshMaterials;
    std::vector<bool> m_HasParent;
    int m_DefaultMaterial = -1;
    mutable std::deque<std::string> m_Unnamed; // names of unnamed nodes while a message is made
};

} // namespace

// Built from the glTF node number, so an unnamed node keeps its name from load to load of the same
// package: number 7 is "node 7".
std::string UnnamedNodeName(int index) { return "node " + std::to_string(index); }

// The loader is a temporary, so its caches go when this returns, while the arrays live on through
// the views held by the meshes.
PackageContent ConvertModel(tinygltf::Model& model, const std::string& fallbackName, DecodeBudget& budget) {
    return GltfTemplateLoader(model, budget).Build(fallbackName);
}

} // namespace Platform
