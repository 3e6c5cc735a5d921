/*
 * Turns a parsed JSON description into the bytes of a .glb, checking values as it reads them and
 * throwing at the first one that does not fit. One Writer holds all the state: mesh data goes
 * straight into the binary buffer and is remembered by name as accessor indices, materials are
 * remembered by name as list positions, and only then is the node tree walked and its names looked
 * up in those two maps. Build finally joins the collected arrays into the glTF text, and Container
 * wraps the text and the buffer together.
 */
#include "platform/bundle/package_builder.h"

#include "platform/bundle/glb_container.h"
#include "platform/bundle/primitive_meshes.h"
#include "platform/math/euler.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <string>

namespace Platform {

namespace {

using nlohmann::json;

[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw PackageDescriptionError(where + ": " + what); }

// The readers below look up only the keys they know, so without this a misspelt one would go
// unnoticed. A "postion" key in the first root node fails with: nodes[0]: unknown key "postion".
void CheckKeys(const json& object, const std::string& where, std::initializer_list<const char*> allowed) {
    if (!object.is_object()) Fail(where, "must be an object");
    for (const auto& item : object.items()) {
        bool known = false;
        for (const char* key : allowed) known = known || item.key() == key;
        if (!known) Fail(where, "unknown key \"" + item.key() + "\"");
    }
}

// JSON text cannot spell NaN or infinity, but a json value made in code can hold them, and dump()
// would write them as null; hence the finite test.
float Number(const json& value, const std::string& where) {
    if (!value.is_number()) Fail(where, "must be a number");
    const double d = value.get<double>();
    if (!std::isfinite(d)) Fail(where, "must be finite");
    return static_cast<float>(d);
}

// The test runs on the float, so a positive double too small for one, such as 1e-60, has become 0
// by then and is refused.
float Positive(const json& value, const std::string& where) {
    const float f = Number(value, where);
    if (!(f > 0.0f)) Fail(where, "must be greater than 0");
    return f;
}

// `sizes` lists the allowed lengths: {3, 4} takes rgb or rgba and otherwise reports "must be a
// list of 3 or 4 numbers". The array test matters because size() of an object counts its members.
std::vector<float> Numbers(const json& value, const std::string& where, std::initializer_list<std::size_t> sizes) {
    bool sizeOk = false;
    if (value.is_array())
        for (std::size_t s : sizes) sizeOk = sizeOk || value.size() == s;
    if (!sizeOk) {
        std::string expected;
        for (std::size_t s : sizes) expected += (expected.empty() ? "" : " or ") + std::to_string(s);
        Fail(where, "must be a list of " + expected + " numbers");
    }
    std::vector<float> out;
    for (std::size_t i = 0; i < value.size(); ++i) out.push_back(Number(value[i], where + "[" + std::to_string(i) + "]"));
    return out;
}

// Shared by meshes, materials and nodes, so the ban on '/' holds for all three. Uniqueness is left
// to the callers, because its scope differs: the whole list for meshes and materials, siblings for
// nodes.
std::string Name(const json& object, const std::string& where) {
    auto it = object.find("name");
    if (it == object.end() || !it->is_string() || it->get<std::string>().empty())
        Fail(where + ".name", "must be a non-empty text");
    std::string name = it->get<std::string>();
    if (name.find('/') != std::string::npos) Fail(where + ".name", "must not contain '/' (node paths use it)");
    return name;
}

// An absent key gives `fallback` without a range test, so the fallback must itself lie within the
// limits. The JSON type decides what is whole: 24 passes, while 24.0 is stored as floating point
// and fails.
int Count(const json& object, const char* key, int fallback, int low, int high, const std::string& where) {
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    if (!it->is_number_integer() || it->get<int>() < low || it->get<int>() > high)
        Fail(where + "." + key, "must be a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return it->get<int>();
}

// The type picks the allowed keys, so a radius on a box is an error and not a value silently
// dropped. The caller has already checked the name; it is listed below only to get past CheckKeys.
Geometry ReadMesh(const json& mesh, const std::string& where) {
    auto type = mesh.find("type");
    if (type == mesh.end() || !type->is_string()) Fail(where + ".type", "must be \"box\", \"plane\" or \"sphere\"");
    const std::string kind = type->get<std::string>();
    if (kind == "box") {
        CheckKeys(mesh, where, {"name", "type", "size"});
        glm::vec3 size(1.0f);
        if (mesh.contains("size")) {
            // Called for its checks only; the result is dropped. It has to come first, because
            // indexing a const json array past its end is undefined behaviour and the loop reads
            // three elements.
            Numbers(mesh["size"], where + ".size", {3});
            for (int i = 0; i < 3; ++i)
                size[i] = Positive(mesh["size"][static_cast<std::size_t>(i)], where + ".size[" + std::to_string(i) + "]");
        }
        return BoxGeometry(size);
    }
    if (kind == "plane") {
        CheckKeys(mesh, where, {"name", "type", "size"});
        float w = 1.0f, d = 1.0f;
        if (mesh.contains("size")) {
            Numbers(mesh["size"], where + ".size", {2});
            w = Positive(mesh["size"][0], where + ".size[0]");
            d = Positive(mesh["size"][1], where + ".size[1]");
        }
        return PlaneGeometry(w, d);
    }
    if (kind == "sphere") {
        CheckKeys(mesh, where, {"name", "type", "radius", "segments", "rings"});
        const float radius = mesh.contains("radius") ? Positive(mesh["radius"], where + ".radius") : 0.5f;
        return SphereGeometry(radius, Count(mesh, "segments", 24, 3, 1024, where), Count(mesh, "rings", 16, 2, 1024, where));
    }
    Fail(where + ".type", "unknown mesh type \"" + kind + "\" (box, plane or sphere)");
}

// Serves a single Build: the maps and arrays only grow, so a second call would meet the first
// one's names and nodes. Positions in the arrays are the indices glTF refers to, so entries are
// never removed or reordered.
class Writer {
public:
    std::vector<std::uint8_t> Build(const json& description) {
        CheckKeys(description, "description", {"name", "meshes", "materials", "nodes"});
        std::string packageName;
        if (auto name = description.find("name"); name != description.end()) {
            if (!name->is_string()) Fail("name", "must be a text");
            packageName = name->get<std::string>();
        }
        // A missing list counts as empty, but a key that is present with another type, null
        // included, reaches the list check and fails.
        ReadMeshes(description.value("meshes", json::array()));
        ReadMaterials(description.value("materials", json::array()));

        const json nodes = description.value("nodes", json::array());
        if (!nodes.is_array()) Fail("nodes", "must be a list");
        json roots = json::array();
        std::set<std::string> rootNames;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const std::string where = "nodes[" + std::to_string(i) + "]";
            if (!nodes[i].is_object()) Fail(where, "must be an object");
            // insert() records the name and reports a duplicate in one step. The set covers the
            // root list alone, so a child may reuse a root's name.
            if (!rootNames.insert(Name(nodes[i], where)).second)
                Fail(where + ".name", "another asset is already named \"" + nodes[i]["name"].get<std::string>() + "\"");
            roots.push_back(AddNode(nodes[i], where, 0));
        }

        json gltf;
        gltf["asset"] = {{"version", "2.0"}, {"generator", "orvanto-viewer package build"}};
        gltf["scene"] = 0;
        json scene = {{"name", packageName}};
        // glTF does not allow empty arrays, so this and the lists below are written only when they
        // hold something. An empty description {} still gives a valid scene entry, with an empty
        // name and no nodes.
        if (!roots.empty()) scene["nodes"] = roots;
        gltf["scenes"] = json::array({scene});
        if (!m_Nodes.empty()) gltf["nodes"] = m_Nodes;
        if (!m_GltfMeshes.empty()) gltf["meshes"] = m_GltfMeshes;
        if (!m_GltfMaterials.empty()) gltf["materials"] = m_GltfMaterials;
        if (!m_Accessors.empty()) {
            gltf["accessors"] = m_Accessors;
            gltf["bufferViews"] = m_BufferViews;
            gltf["buffers"] = json::array({{{"byteLength", m_Bin.size()}}});
        }
        return Container(gltf.dump());
    }

private:
    struct MeshEntry {
        int Position = -1, Normal = -1, Indices = -1;
    };

    // Pads first and only then takes the buffer's size as the offset, because glTF wants data
    // aligned to its component size, here 4 bytes. If the buffer held 10 bytes, two zeros would be
    // added and the view would start at 12. The bytes are copied, so the caller's geometry may go
    // away afterwards.
    int AddView(const void* data, std::size_t bytes, int target) {
        while (m_Bin.size() % 4 != 0) m_Bin.push_back(0);
        json view = {{"buffer", 0}, {"byteOffset", m_Bin.size()}, {"byteLength", bytes}, {"target", target}};
        const auto* p = static_cast<const std::uint8_t*>(data);
        m_Bin.insert(m_Bin.end(), p, p + bytes);
        m_BufferViews.push_back(view);
        return static_cast<int>(m_BufferViews.size() - 1);
    }

    int AddAccessor(json accessor) {
        m_Accessors.push_back(std::move(accessor));
        return static_cast<int>(m_Accessors.size() - 1);
    }

    // A mesh's data enters the buffer here even if no node uses it; its glTF mesh entry appears
    // only when GltfMesh is first asked for it.
    void ReadMeshes(const json& meshes) {
        if (!meshes.is_array()) Fail("meshes", "must be a list");
        for (std::size_t i = 0; i < meshes.size(); ++i) {
            const std::string where = "meshes[" + std::to_string(i) + "]";
            if (!meshes[i].is_object()) Fail(where, "must be an object");
            const std::string name = Name(meshes[i], where);
            if (m_Meshes.count(name)) Fail(where + ".name", "another mesh is already named \"" + name + "\"");
            Geometry g = ReadMesh(meshes[i], where);
            // glTF requires min and max on a position accessor, so the bounds are gathered first.
            // Starting from the first position needs a geometry with at least one vertex.
            glm::vec3 lo = g.Positions.front(), hi = lo;
            for (auto& p : g.Positions) {
                lo = glm::min(lo, p);
                hi = glm::max(hi, p);
            }
            constexpr int k_Float = 5126, k_UInt = 5125, k_ArrayBuffer = 34962, k_ElementBuffer = 34963;
            MeshEntry entry;
            // Each position is three packed 4-byte floats, hence the 12: 24 positions take 288
            // bytes. The view is added while this JSON is being built, so its index is known when
            // the accessor is stored.
            entry.Position = AddAccessor({{"bufferView", AddView(g.Positions.data(), g.Positions.size() * 12, k_ArrayBuffer)},
                                          {"componentType", k_Float},
                                          {"count", g.Positions.size()},
                                          {"type", "VEC3"},
                                          {"min", {lo.x, lo.y, lo.z}},
                                          {"max", {hi.x, hi.y, hi.z}}});
            entry.Normal = AddAccessor({{"bufferView", AddView(g.Normals.data(), g.Normals.size() * 12, k_ArrayBuffer)},
                                        {"componentType", k_Float},
                                        {"count", g.Normals.size()},
                                        {"type", "VEC3"}});
            entry.Indices = AddAccessor({{"bufferView", AddView(g.Indices.data(), g.Indices.size() * 4, k_ElementBuffer)},
                                         {"componentType", k_UInt},
                                         {"count", g.Indices.size()},
                                         {"type", "SCALAR"}});
            m_Meshes[name] = entry;
        }
    }

    void ReadMaterials(const json& materials) {
        if (!materials.is_array()) Fail("materials", "must be a list");
        for (std::size_t i = 0; i < materials.size(); ++i) {
            const std::string where = "materials[" + std::to_string(i) + "]";
            CheckKeys(materials[i], where, {"name", "color", "metallic", "roughness"});
            const std::string name = Name(materials[i], where);
            if (m_Materials.count(name)) Fail(where + ".name", "another material is already named \"" + name + "\"");
            // Starts as opaque white, so a colour of three numbers keeps alpha 1: [0.7, 0.7, 0.7]
            // becomes 0.7, 0.7, 0.7, 1.
            std::vector<float> color{1, 1, 1, 1};
            if (materials[i].contains("color")) {
                auto c = Numbers(materials[i]["color"], where + ".color", {3, 4});
                for (std::size_t k = 0; k < c.size(); ++k) {
                    if (c[k] < 0.0f || c[k] > 1.0f) Fail(where + ".color[" + std::to_string(k) + "]", "must be from 0 to 1");
                    color[k] = c[k];
                }
            }
            // A painted surface unless told otherwise (glTF's own default is rough metal).
            const float metallic = Factor(materials[i], "metallic", where, 0.0f);
            const float roughness = Factor(materials[i], "roughness", where, 0.5f);
            m_Materials[name] = AddMaterial(name, color, metallic, roughness);
        }
    }

    float Factor(const json& material, const char* key, const std::string& where, float fallback) {
        if (!material.contains(key)) return fallback;
        const float value = Number(material[key], where + "." + key);
        if (value < 0.0f || value > 1.0f) Fail(where + "." + key, "must be from 0 to 1");
        return value;
    }

    // A colour whose alpha is below 1 is meant to be see-through: blended.
    int AddMaterial(const std::string& name, const std::vector<float>& color, float metallic, float roughness) {
        json material = {
            {"name", name},
            {"pbrMetallicRoughness", {{"baseColorFactor", color}, {"metallicFactor", metallic}, {"roughnessFactor", roughness}}}};
        // Without an alphaMode glTF assumes OPAQUE and ignores alpha, so a colour with alpha 0.5
        // would be drawn solid.
        if (color[3] < 1.0f) material["alphaMode"] = "BLEND";
        m_GltfMaterials.push_back(std::move(material));
        return static_cast<int>(m_GltfMaterials.size() - 1);
    }

    // One glTF mesh per (mesh, material slots) pair: glTF puts materials on primitives, the
    // description puts them on nodes. The slots share the geometry's accessors.
    int GltfMesh(const std::string& mesh, const std::vector<int>& materials) {
        // Slots count with their order and repeats. Two nodes using "plinth" with ["stone"] share
        // one glTF mesh, while ["stone", "stone"] makes a second one with two primitives, each
        // drawing the whole geometry.
        auto key = std::make_pair(mesh, materials);
        if (auto it = m_GltfMeshIndex.find(key); it != m_GltfMeshIndex.end()) return it->second;
        const MeshEntry& entry = m_Meshes.at(mesh);
        json primitives = json::array();
        for (int material : materials)
            primitives.push_back({{"attributes", {{"POSITION", entry.Position}, {"NORMAL", entry.Normal}}},
                                  {"indices", entry.Indices},
                                  {"material", material},
                                  {"mode", 4}});
        m_GltfMeshes.push_back({{"name", mesh}, {"primitives", primitives}});
        const int index = static_cast<int>(m_GltfMeshes.size() - 1);
        m_GltfMeshIndex.emplace(std::move(key), index);
        return index;
    }

    int AddNode(const json& node, const std::string& where, int depth) {
        // Depth is 0 at a root and grows by one per recursive call, so this bound also limits how
        // much stack a nested description can use.
        if (depth > 100) Fail(where, "the hierarchy is deeper than 100 levels");
        CheckKeys(node, where,
                  {"name", "tag", "active", "position", "rotation", "scale", "mesh", "materials", "components", "children"});
        json out = {{"name", Name(node, where)}};
        const int index = static_cast<int>(m_Nodes.size());
        // Reserves the slot, so that children get higher indices; the finished node replaces the
        // null at the end. A root with two leaf children takes 0, 1 and 2.
        m_Nodes.push_back(nullptr); // children come after their parent

        if (node.contains("position")) {
            auto p = Numbers(node["position"], where + ".position", {3});
            out["translation"] = p;
        }
        if (node.contains("rotation")) {
            auto r = Numbers(node["rotation"], where + ".rotation", {3, 4});
            glm::quat q;
            if (r.size() == 3) {
                q = EulerDegrees({r[0], r[1], r[2]});
            } else {
                // The description puts w last, glm's constructor takes it first. Rounded input
                // passes: [0, 0.7071, 0, 0.7071] has length 0.99999 and is normalised below, while
                // [0, 1, 0, 1], about 1.414 long, is refused.
                q = glm::quat(r[3], r[0], r[1], r[2]);
                if (std::abs(glm::length(q) - 1.0f) > 1e-3f) Fail(where + ".rotation", "a quaternion must have length 1");
                q = glm::normalize(q);
            }
            out["rotation"] = {q.x, q.y, q.z, q.w};
        }
        if (node.contains("scale")) {
            // One number scales all axes alike: 2 becomes [2, 2, 2]. Zero and negative factors are
            // accepted, unlike mesh sizes.
            if (node["scale"].is_number()) {
                const float s = Number(node["scale"], where + ".scale");
                out["scale"] = {s, s, s};
            } else {
                out["scale"] = Numbers(node["scale"], where + ".scale", {3});
            }
        }

        std::vector<int> materials;
        if (node.contains("materials")) {
            const json& list = node["materials"];
            if (!list.is_array()) Fail(where + ".materials", "must be a list of material names");
            for (std::size_t i = 0; i < list.size(); ++i) {
                const std::string at = where + ".materials[" + std::to_string(i) + "]";
                if (!list[i].is_string()) Fail(at, "must be a material name");
                auto it = m_Materials.find(list[i].get<std::string>());
                if (it == m_Materials.end()) Fail(at, "no material named \"" + list[i].get<std::string>() + "\"");
                materials.push_back(it->second);
            }
        }
        if (node.contains("mesh")) {
            if (!node["mesh"].is_string()) Fail(where + ".mesh", "must be a mesh name");
            const std::string mesh = node["mesh"].get<std::string>();
            if (!m_Meshes.count(mesh)) Fail(where + ".mesh", "no mesh named \"" + mesh + "\"");
            // An empty list counts as no list. The default is made at its first use and then
            // shared. It is not entered in m_Materials, so a material that the description itself
            // calls "Default" stays a separate entry.
            if (materials.empty()) {
                if (m_DefaultMaterial < 0) m_DefaultMaterial = AddMaterial("Default", {1, 1, 1, 1}, 0.0f, 0.5f);
                materials.push_back(m_DefaultMaterial);
            }
            out["mesh"] = GltfMesh(mesh, materials);
        } else if (!materials.empty()) {
            Fail(where + ".materials", "a node without a mesh has no material slots");
        }

        // These three travel in extras, as glTF has no fields for them. Components are copied as
        // given: only the presence of a text "type" is tested, so an unknown component type or
        // field passes through.
        json extras = json::object();
        if (node.contains("tag")) {
            if (!node["tag"].is_string() || node["tag"].get<std::string>().empty())
                Fail(where + ".tag", "must be a non-empty text");
            extras["tag"] = node["tag"];
        }
        if (node.contains("active")) {
            if (!node["active"].is_boolean()) Fail(where + ".active", "must be true or false");
            extras["active"] = node["active"];
        }
        if (node.contains("components")) {
            const json& components = node["components"];
            if (!components.is_array()) Fail(where + ".components", "must be a list");
            for (std::size_t i = 0; i < components.size(); ++i) {
                const std::string at = where + ".components[" + std::to_string(i) + "]";
                if (!components[i].is_object() || !components[i].contains("type") || !components[i]["type"].is_string())
                    Fail(at, "must be an object with a \"type\" name");
            }
            extras["components"] = components;
        }
        if (!extras.empty()) out["extras"] = std::move(extras);

        if (node.contains("children")) {
            const json& children = node["children"];
            if (!children.is_array()) Fail(where + ".children", "must be a list");
            json childIndices = json::array();
            std::set<std::string> names;
            for (std::size_t i = 0; i < children.size(); ++i) {
                const std::string at = where + ".children[" + std::to_string(i) + "]";
                if (!children[i].is_object()) Fail(at, "must be an object");
                // Node paths name children, so siblings must be told apart.
                if (!names.insert(Name(children[i], at)).second)
                    Fail(at + ".name", "a sibling is already named \"" + children[i]["name"].get<std::string>() + "\"");
                childIndices.push_back(AddNode(children[i], at, depth + 1));
            }
            if (!childIndices.empty()) out["children"] = childIndices;
        }
        // Stored by index once the children are done: their push_backs may move the array's
        // elements, so a reference taken at the start could dangle.
        m_Nodes[static_cast<std::size_t>(index)] = std::move(out);
        return index;
    }

    // Turns the container's length_error into the exception type that the other checks throw, so
    // callers can catch one type for both.
    std::vector<std::uint8_t> Container(std::string text) const {
        try {
            return GlbContainer(std::move(text), m_Bin);
        } catch (const std::length_error& e) {
            throw PackageDescriptionError(std::string("description: ") + e.what());
        }
    }

    std::map<std::string, MeshEntry> m_Meshes;
    std::map<std::string, int> m_Materials;
    std::map<std::pair<std::string, std::vector<int>>, int> m_GltfMeshIndex;
    int m_DefaultMaterial = -1;
    json m_Nodes = json::array(), m_GltfMeshes = json::array(), m_GltfMaterials = json::array();
    json m_Accessors = json::array(), m_BufferViews = json::array();
    // The one buffer that all views refer to as 0. AddView alone writes to it, which keeps the
    // recorded offsets valid.
    std::vector<std::uint8_t> m_Bin;
};

} // namespace

std::vector<std::uint8_t> BuildPackage(const nlohmann::json& description) { return Writer().Build(description); }

} // namespace Platform
