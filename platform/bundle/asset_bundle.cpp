#include "platform/bundle/asset_bundle.h"

#include "platform/async/main_thread_queue.h"
#include "platform/bundle/gltf.h"
#include "platform/thread/main_thread.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <stdexcept>

namespace Platform {

namespace {

// Packages are outside input: nesting and node depth are bounded before anything recurses.
constexpr int k_MaxJsonDepth = 64;
constexpr int k_MaxNodeDepth = 128;

class PackageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Depth of [ and { in the JSON chunk, outside strings. TinyGLTF turns extras into values
// recursively, so a deeply nested chunk must be refused before it is parsed.
bool JsonNestingWithin(const char* text, std::size_t size, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

std::vector<std::shared_ptr<TemplateAssets>>& Retained() {
    static std::vector<std::shared_ptr<TemplateAssets>> retained;
    return retained;
}

void OnMainThread(std::function<void()> fn) {
    if (MainThread::IsCurrent()) fn();
    else MainThreadQueue::Instance().Post(std::move(fn));
}

} // namespace

// Turns a parsed glTF model into templates, checking every index and range it follows.
class AssetBundleLoader {
public:
    explicit AssetBundleLoader(const tinygltf::Model& model) : m_Model(model) {}

    std::shared_ptr<AssetBundle> Build() {
        std::shared_ptr<AssetBundle> bundle(new AssetBundle());
        m_Bundle = bundle.get();
        ConvertMaterials();
        ConvertMeshes();
        CheckHierarchy();

        if (m_Model.scenes.empty()) return bundle; // a package without assets
        int sceneIndex = m_Model.defaultScene >= 0 ? m_Model.defaultScene : 0;
        if (sceneIndex >= static_cast<int>(m_Model.scenes.size()))
            throw PackageError("the default scene " + std::to_string(sceneIndex) + " does not exist");
        const auto& scene = m_Model.scenes[static_cast<std::size_t>(sceneIndex)];
        bundle->m_Name = scene.name;
        for (int root : scene.nodes) {
            if (root < 0 || root >= static_cast<int>(m_Model.nodes.size()))
                throw PackageError("scene node " + std::to_string(root) + " does not exist");
            if (m_HasParent[static_cast<std::size_t>(root)])
                throw PackageError("scene node " + NodeLabel(root) + " is also a child of another node");
            auto tmpl = std::make_shared<Template>();
            const std::string& name = m_Model.nodes[static_cast<std::size_t>(root)].name;
            tmpl->Source = (bundle->m_Name.empty() ? std::string("package") : bundle->m_Name) + "/" + name;
            tmpl->Assets = bundle->m_Assets;
            tmpl->Root = ConvertNode(root, name, 0);
            // The first of several equally named roots is the one found, as a lookup by name would.
            if (bundle->m_Templates.emplace(name, std::move(tmpl)).second) bundle->m_AssetOrder.push_back(name);
        }
        return bundle;
    }

private:
    std::string NodeLabel(int index) const {
        const auto& name = m_Model.nodes[static_cast<std::size_t>(index)].name;
        return name.empty() ? "#" + std::to_string(index) : "\"" + name + "\"";
    }

    void ConvertMaterials() {
        auto& materials = m_Bundle->m_Assets->Materials;
        for (const auto& source : m_Model.materials) {
            auto material = std::make_shared<Material>();
            material->Name = source.name;
            const auto& factor = source.pbrMetallicRoughness.baseColorFactor;
            if (factor.size() == 4)
                material->Color = glm::vec4(factor[0], factor[1], factor[2], factor[3]);
            materials.push_back(std::move(material));
        }
    }

    int DefaultMaterial() {
        if (m_DefaultMaterial < 0) {
            auto material = std::make_shared<Material>();
            material->Name = "Default";
            m_DefaultMaterial = static_cast<int>(m_Bundle->m_Assets->Materials.size());
            m_Bundle->m_Assets->Materials.push_back(std::move(material));
        }
        return m_DefaultMaterial;
    }

    // Start of the accessor's data and its stride, after checking that all `count` elements of
    // `elementSize` bytes lie inside its buffer view and the view inside its buffer.
    const std::uint8_t* AccessorData(int index, int componentType, int type, std::size_t& stride,
                                     std::size_t& count, const std::string& where) const {
        if (index < 0 || index >= static_cast<int>(m_Model.accessors.size()))
            throw PackageError(where + ": accessor " + std::to_string(index) + " does not exist");
        const auto& accessor = m_Model.accessors[static_cast<std::size_t>(index)];
        if (accessor.sparse.isSparse) throw PackageError(where + ": sparse accessors are not supported");
        if (accessor.componentType != componentType || accessor.type != type)
            throw PackageError(where + ": accessor " + std::to_string(index) + " has the wrong element type");
        if (accessor.bufferView < 0 || accessor.bufferView >= static_cast<int>(m_Model.bufferViews.size()))
            throw PackageError(where + ": accessor " + std::to_string(index) + " has no buffer view");
        const auto& view = m_Model.bufferViews[static_cast<std::size_t>(accessor.bufferView)];
        if (view.buffer < 0 || view.buffer >= static_cast<int>(m_Model.buffers.size()))
            throw PackageError(where + ": buffer view " + std::to_string(accessor.bufferView) + " has no buffer");
        const auto& buffer = m_Model.buffers[static_cast<std::size_t>(view.buffer)];
        const std::uint64_t elementSize =
            static_cast<std::uint64_t>(tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(componentType))) *
            static_cast<std::uint64_t>(tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(type)));
        stride = view.byteStride != 0 ? view.byteStride : static_cast<std::size_t>(elementSize);
        count = accessor.count;
        const std::uint64_t viewEnd = static_cast<std::uint64_t>(view.byteOffset) + view.byteLength;
        if (viewEnd > buffer.data.size())
            throw PackageError(where + ": buffer view " + std::to_string(accessor.bufferView) + " runs past its buffer");
        if (count == 0) return buffer.data.data();
        if (stride < elementSize || stride > 255)
            throw PackageError(where + ": accessor " + std::to_string(index) + " has an invalid stride");
        // Bounding count first keeps (count - 1) * stride far from overflowing.
        if (count > buffer.data.size()) throw PackageError(where + ": accessor " + std::to_string(index) + " runs past its buffer view");
        const std::uint64_t end = static_cast<std::uint64_t>(accessor.byteOffset) +
                                  static_cast<std::uint64_t>(count - 1) * stride + elementSize;
        if (end > view.byteLength)
            throw PackageError(where + ": accessor " + std::to_string(index) + " runs past its buffer view");
        return buffer.data.data() + view.byteOffset + accessor.byteOffset;
    }

    std::vector<glm::vec3> ReadVec3(int index, const std::string& where) const {
        std::size_t stride = 0, count = 0;
        const std::uint8_t* p = AccessorData(index, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, stride, count, where);
        std::vector<glm::vec3> out;
        if (stride == sizeof(glm::vec3) && reinterpret_cast<std::uintptr_t>(p) % alignof(glm::vec3) == 0) {
            // Copy straight in: sizing the vector first would zero tens of megabytes for nothing.
            const auto* first = reinterpret_cast<const glm::vec3*>(p);
            out.assign(first, first + count);
        } else {
            out.resize(count);
            for (std::size_t i = 0; i < count; ++i) std::memcpy(&out[i], p + i * stride, sizeof(glm::vec3));
        }
        return out;
    }

    std::vector<std::uint32_t> ReadIndices(int index, std::size_t vertexCount, const std::string& where) const {
        if (index < 0 || index >= static_cast<int>(m_Model.accessors.size()))
            throw PackageError(where + ": accessor " + std::to_string(index) + " does not exist");
        const int componentType = m_Model.accessors[static_cast<std::size_t>(index)].componentType;
        std::size_t stride = 0, count = 0;
        const std::uint8_t* p = nullptr;
        std::vector<std::uint32_t> out;
        auto read = [&](auto tag) {
            using T = decltype(tag);
            p = AccessorData(index, componentType, TINYGLTF_TYPE_SCALAR, stride, count, where);
            if constexpr (sizeof(T) == sizeof(std::uint32_t)) {
                if (stride == sizeof(T) && reinterpret_cast<std::uintptr_t>(p) % alignof(std::uint32_t) == 0) {
                    const auto* first = reinterpret_cast<const std::uint32_t*>(p);
                    out.assign(first, first + count);
                    return;
                }
            }
            out.resize(count);
            for (std::size_t i = 0; i < count; ++i) {
                T value;
                std::memcpy(&value, p + i * stride, sizeof(T));
                out[i] = value;
            }
        };
        switch (componentType) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: read(std::uint8_t{}); break;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: read(std::uint16_t{}); break;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: read(std::uint32_t{}); break;
        default: throw PackageError(where + ": indices must be unsigned integers");
        }
        // One branch-free pass over all indices, then a search only when one is out of range.
        std::uint32_t highest = 0;
        for (std::uint32_t i : out) highest = std::max(highest, i);
        if (!out.empty() && highest >= vertexCount)
            throw PackageError(where + ": index " + std::to_string(highest) + " is past the last vertex");
        return out;
    }

    void ConvertMeshes() {
        auto& meshes = m_Bundle->m_Assets->Meshes;
        m_MeshMaterials.resize(m_Model.meshes.size());
        for (std::size_t m = 0; m < m_Model.meshes.size(); ++m) {
            const auto& source = m_Model.meshes[m];
            auto mesh = std::make_shared<Mesh>();
            mesh->Name = source.name;
            // Primitives that share their geometry (one per material slot) are read once.
            std::set<std::pair<int, int>> seen;
            for (std::size_t p = 0; p < source.primitives.size(); ++p) {
                const auto& primitive = source.primitives[p];
                const std::string where = "mesh \"" + source.name + "\" primitive " + std::to_string(p);
                if (primitive.mode != -1 && primitive.mode != TINYGLTF_MODE_TRIANGLES)
                    throw PackageError(where + ": only triangle lists are supported");
                if (primitive.material >= static_cast<int>(m_Model.materials.size()))
                    throw PackageError(where + ": material " + std::to_string(primitive.material) + " does not exist");
                m_MeshMaterials[m].push_back(primitive.material >= 0 ? primitive.material : DefaultMaterial());
                auto position = primitive.attributes.find("POSITION");
                if (position == primitive.attributes.end()) throw PackageError(where + ": no POSITION attribute");
                if (!seen.insert({position->second, primitive.indices}).second) continue;

                std::vector<glm::vec3> positions = ReadVec3(position->second, where);
                std::vector<glm::vec3> normals;
                if (auto normal = primitive.attributes.find("NORMAL"); normal != primitive.attributes.end()) {
                    normals = ReadVec3(normal->second, where);
                    if (normals.size() != positions.size())
                        throw PackageError(where + ": NORMAL and POSITION differ in count");
                }
                std::vector<std::uint32_t> indices;
                if (primitive.indices >= 0) {
                    indices = ReadIndices(primitive.indices, positions.size(), where);
                } else {
                    indices.resize(positions.size());
                    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint32_t>(i);
                }
                if (mesh->Positions.size() + positions.size() > std::numeric_limits<std::uint32_t>::max())
                    throw PackageError(where + ": too many vertices");
                if (mesh->Positions.empty() && mesh->Indices.empty()) {
                    // The usual case, one geometry per mesh: take the arrays as they are.
                    mesh->Positions = std::move(positions);
                    mesh->Normals = std::move(normals);
                    mesh->Indices = std::move(indices);
                } else {
                    const auto base = static_cast<std::uint32_t>(mesh->Positions.size());
                    // Normals are kept only while every primitive so far has them.
                    const bool normalsSoFar = mesh->Normals.size() == mesh->Positions.size();
                    if (normalsSoFar && !normals.empty()) mesh->Normals.insert(mesh->Normals.end(), normals.begin(), normals.end());
                    else mesh->Normals.clear();
                    mesh->Positions.insert(mesh->Positions.end(), positions.begin(), positions.end());
                    mesh->Indices.reserve(mesh->Indices.size() + indices.size());
                    for (std::uint32_t i : indices) mesh->Indices.push_back(base + i);
                }
            }
            if (!mesh->Positions.empty()) {
                mesh->BoundsMin = mesh->BoundsMax = mesh->Positions.front();
                for (const auto& v : mesh->Positions) {
                    mesh->BoundsMin = glm::min(mesh->BoundsMin, v);
                    mesh->BoundsMax = glm::max(mesh->BoundsMax, v);
                }
            }
            meshes.push_back(std::move(mesh));
        }
    }

    void CheckHierarchy() {
        const std::size_t n = m_Model.nodes.size();
        m_HasParent.assign(n, false);
        for (std::size_t i = 0; i < n; ++i) {
            for (int child : m_Model.nodes[i].children) {
                if (child < 0 || child >= static_cast<int>(n))
                    throw PackageError("node " + NodeLabel(static_cast<int>(i)) + ": child " + std::to_string(child) + " does not exist");
                if (m_HasParent[static_cast<std::size_t>(child)])
                    throw PackageError("node " + NodeLabel(child) + " has more than one parent");
                m_HasParent[static_cast<std::size_t>(child)] = true;
            }
        }
        // With one parent each and parentless roots, no loop is reachable from a root; the depth
        // limit of ConvertNode still bounds the recursion.
    }

    TemplateNode ConvertNode(int index, const std::string& path, int depth) {
        if (depth > k_MaxNodeDepth)
            throw PackageError("node \"" + path + "\": the hierarchy is deeper than " + std::to_string(k_MaxNodeDepth) +
                               " levels (or loops)");
        const auto& source = m_Model.nodes[static_cast<std::size_t>(index)];
        TemplateNode node;
        node.Name = source.name;

        if (source.matrix.size() == 16) {
            glm::mat4 matrix(1.0f);
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r) matrix[c][r] = static_cast<float>(source.matrix[static_cast<std::size_t>(c * 4 + r)]);
            glm::vec3 skew;
            glm::vec4 perspective;
            if (!glm::decompose(matrix, node.Scale, node.Rotation, node.Position, skew, perspective))
                throw PackageError("node \"" + path + "\": its matrix is not a transform");
        } else {
            if (source.translation.size() == 3)
                node.Position = glm::vec3(source.translation[0], source.translation[1], source.translation[2]);
            if (source.rotation.size() == 4) // glTF order is x, y, z, w
                node.Rotation = glm::normalize(glm::quat(static_cast<float>(source.rotation[3]), static_cast<float>(source.rotation[0]),
                                                         static_cast<float>(source.rotation[1]), static_cast<float>(source.rotation[2])));
            if (source.scale.size() == 3) node.Scale = glm::vec3(source.scale[0], source.scale[1], source.scale[2]);
        }

        if (source.mesh >= 0) {
            if (source.mesh >= static_cast<int>(m_Model.meshes.size()))
                throw PackageError("node \"" + path + "\": mesh " + std::to_string(source.mesh) + " does not exist");
            node.MeshIndex = source.mesh;
            node.MaterialIndices = m_MeshMaterials[static_cast<std::size_t>(source.mesh)];
        }

        ReadExtras(source.extras_json_string, path, node);

        for (int child : source.children) {
            const std::string& childName = m_Model.nodes[static_cast<std::size_t>(child)].name;
            node.Children.push_back(ConvertNode(child, path + "/" + childName, depth + 1));
        }
        return node;
    }

    static void ReadExtras(const std::string& text, const std::string& path, TemplateNode& node) {
        if (text.empty()) return;
        nlohmann::json extras = nlohmann::json::parse(text, nullptr, false);
        if (extras.is_discarded()) throw PackageError("node \"" + path + "\": its extras are not JSON");
        if (!extras.is_object()) return; // extras of another tool: not ours to read
        if (auto tag = extras.find("tag"); tag != extras.end()) {
            if (!tag->is_string()) throw PackageError("node \"" + path + "\": \"tag\" must be a string");
            node.Tag = tag->get<std::string>();
        }
        if (auto active = extras.find("active"); active != extras.end()) {
            if (!active->is_boolean()) throw PackageError("node \"" + path + "\": \"active\" must be true or false");
            node.Active = active->get<bool>();
        }
        if (auto components = extras.find("components"); components != extras.end()) {
            if (!components->is_array()) throw PackageError("node \"" + path + "\": \"components\" must be a list");
            for (std::size_t i = 0; i < components->size(); ++i) {
                const auto& component = (*components)[i];
                if (!component.is_object() || !component.contains("type") || !component["type"].is_string())
                    throw PackageError("node \"" + path + "\": component " + std::to_string(i) +
                                       " must be an object with a \"type\" name");
            }
            node.Components = std::move(*components);
        }
    }

    const tinygltf::Model& m_Model;
    AssetBundle* m_Bundle = nullptr;
    std::vector<std::vector<int>> m_MeshMaterials;
    std::vector<bool> m_HasParent;
    int m_DefaultMaterial = -1;
};

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::span<const std::uint8_t> bytes, std::string* reason) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<AssetBundle> {
        if (reason) *reason = why;
        return nullptr;
    };
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) return fail("the package is larger than 4 GiB");
    if (bytes.size() >= 20 && std::memcmp(bytes.data(), "glTF", 4) == 0) {
        std::uint32_t jsonLength = 0;
        std::memcpy(&jsonLength, bytes.data() + 12, 4);
        const std::size_t available = std::min<std::size_t>(jsonLength, bytes.size() - 20);
        if (!JsonNestingWithin(reinterpret_cast<const char*>(bytes.data()) + 20, available, k_MaxJsonDepth))
            return fail("the package's JSON is nested deeper than " + std::to_string(k_MaxJsonDepth) + " levels");
    }

    tinygltf::Model model;
    std::string error, warning;
    try {
        tinygltf::TinyGLTF gltf;
        gltf.SetStoreOriginalJSONForExtrasAndExtensions(true);
        if (!gltf.LoadBinaryFromMemory(&model, &error, &warning, bytes.data(), static_cast<unsigned int>(bytes.size()))) {
            while (!error.empty() && (error.back() == '\n' || error.back() == '\r')) error.pop_back();
            return fail("not a glTF binary package: " + (error.empty() ? std::string("unreadable") : error));
        }
        return AssetBundleLoader(model).Build();
    } catch (const PackageError& e) {
        return fail(std::string("invalid package: ") + e.what());
    } catch (const std::exception& e) {
        return fail(std::string("not a glTF binary package: ") + e.what());
    }
}

std::vector<std::string> AssetBundle::AssetNames() const {
    std::lock_guard lock(m_Mutex);
    return m_Loaded ? m_AssetOrder : std::vector<std::string>{};
}

std::shared_ptr<const Template> AssetBundle::LoadAsset(const std::string& name) {
    std::lock_guard lock(m_Mutex);
    if (!m_Loaded) return nullptr;
    auto it = m_Templates.find(name);
    if (it == m_Templates.end()) return nullptr;
    ++m_LoadCount;
    return it->second;
}

std::size_t AssetBundle::AssetLoadCount() const {
    std::lock_guard lock(m_Mutex);
    return m_LoadCount;
}

bool AssetBundle::IsLoaded() const {
    std::lock_guard lock(m_Mutex);
    return m_Loaded;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    std::map<std::string, std::shared_ptr<const Template>> templates;
    {
        std::lock_guard lock(m_Mutex);
        if (!m_Loaded) return;
        m_Loaded = false;
        templates.swap(m_Templates);
        m_AssetOrder.clear();
    }
    templates.clear(); // the package's own copy of the node trees goes here, on the calling thread
    std::shared_ptr<TemplateAssets> assets = m_Assets;
    if (unloadAllLoadedObjects) {
        OnMainThread([assets] {
            assets->Meshes.clear();
            assets->Materials.clear();
        });
    } else {
        OnMainThread([assets] { Retained().push_back(assets); });
    }
}

std::size_t AssetBundle::RetainedAssetSets() { return Retained().size(); }

void AssetBundle::UnloadUnusedAssets() { Retained().clear(); }

} // namespace Platform
