/*
 * Fills a renderer's mesh and material slots from loaded data and turns the stored weak references
 * back into usable pointers on request. Data arrives by two paths that share the ByIndex lookup:
 * field readers resolve an index or a name from JSON, and a node builder takes the indices of a
 * template node. A failed lookup stores an empty reference and is reported, as returned text by
 * the readers and through the load context by the builder. Register connects both paths to the
 * component registry.
 */
#include "platform/render/mesh_renderer.h"

#include "platform/render/material_library.h"
#include "platform/scene/component_registry.h"

#include <fmt/format.h>

namespace Platform {

// Each slot is locked in turn, so an expired material gives a null entry instead of shortening the
// list. The returned pointers keep their materials alive for as long as the caller holds them.
std::vector<std::shared_ptr<Material>> MeshRenderer::SharedMaterials() const {
    std::vector<std::shared_ptr<Material>> result;
    result.reserve(m_Materials.size());
    for (const auto& slot : m_Materials) result.push_back(slot.lock());
    return result;
}

// The shared pointers are converted to weak ones here, so storing a material does not keep it
// loaded. Null entries are kept as empty slots.
void MeshRenderer::SetSharedMaterials(const std::vector<std::shared_ptr<Material>>& materials) {
    m_Materials.assign(materials.begin(), materials.end());
}

std::shared_ptr<Material> MeshRenderer::SharedMaterialAt(std::size_t slot) const {
    return slot < m_Materials.size() ? m_Materials[slot].lock() : nullptr;
}

namespace {

template <class T>
std::shared_ptr<T> ByIndex(const std::vector<std::shared_ptr<T>>* list, int index) {
    // The sign is tested before the cast, because a negative int turned into size_t would become a
    // huge number. With three items, indices 0 to 2 pass, while -1 and 3 give null.
    if (!list || index < 0 || static_cast<std::size_t>(index) >= list->size()) return nullptr;
    return (*list)[static_cast<std::size_t>(index)];
}

template <class T>
std::shared_ptr<T> ByName(const std::vector<std::shared_ptr<T>>* list, const std::string& name) {
    // Null items are skipped, and the first match wins when two items share a name.
    if (list)
        for (const auto& item : *list)
            if (item && item->Name == name) return item;
    return nullptr;
}

// A mesh or material given as an index into the loaded data or as a name.
template <class T>
std::string Resolve(const nlohmann::json& value, const std::vector<std::shared_ptr<T>>* list, const char* what,
                    std::shared_ptr<T>& out) {
    if (value.is_number_integer()) {
        const auto index = value.get<long long>();
        // The value is range-checked as a 64-bit number before it is narrowed to int. Without
        // that, 4294967296 could narrow to 0 and silently select the first item; here it becomes
        // -1, which ByIndex rejects.
        out = ByIndex(list, index >= 0 && index <= 1 << 30 ? static_cast<int>(index) : -1);
        if (!out) return fmt::format("no {} with index {} in the loaded data ({} there)", what, index, list ? list->size() : 0);
        return {};
    }
    if (value.is_string()) {
        const std::string name = value.get<std::string>();
        out = ByName(list, name);
        // Materials of the loaded data win over library ones of the same name. Meshes have no such
        // fallback, so the branch is compiled for Material alone.
        if constexpr (std::is_same_v<T, Material>)
            if (!out) out = MaterialLibrary::Find(name);
        if (!out) return fmt::format("no {} named \"{}\"", what, name);
        return {};
    }
    return fmt::format("expected a {} index or name, got {}", what, JsonKindName(value));
}

// The result can be null when the context carries no assets, so callers test it before taking the
// address of a list.
const TemplateAssets* AssetsOf(const LoadContext& context) { return context.Assets().get(); }

void BuildFromNode(SceneObject& object, const TemplateNode& node, LoadContext& context) {
    // A negative index marks a node without a mesh, which gets no renderer.
    if (node.MeshIndex < 0) return;
    const TemplateAssets* assets = AssetsOf(context);
    MeshRenderer* renderer = object.GetComponent<MeshRenderer>();
    // A renderer already on the object is reused, so its mesh and slots are overwritten rather
    // than a second one being added.
    if (!renderer) renderer = &object.AddComponent<MeshRenderer>();
    auto mesh = ByIndex(assets ? &assets->Meshes : nullptr, node.MeshIndex);
    // A bad mesh index is reported but does not stop the build: the renderer stays with an empty
    // mesh and still receives its materials.
    if (!mesh) context.Error(fmt::format("no mesh with index {} in the loaded data", node.MeshIndex));
    renderer->SetSharedMesh(mesh);
    std::vector<std::shared_ptr<Material>> materials;
    for (int index : node.MaterialIndices) {
        auto material = ByIndex(assets ? &assets->Materials : nullptr, index);
        if (!material)
            context.Error(fmt::format("no material with index {} in the loaded data", index));
        else
            MaterialLibrary::Register(material);
        // The slot is kept even when empty, so slot numbers match the author's list.
        materials.push_back(std::move(material));
    }
    renderer->SetSharedMaterials(materials);
}

} // namespace

void MeshRenderer::Register(ComponentRegistry& registry) {
    FieldInfo mesh;
    mesh.Name = "Mesh";
    mesh.Read = [](Component& c, const nlohmann::json& value, LoadContext& context) -> std::string {
        const TemplateAssets* assets = AssetsOf(context);
        std::shared_ptr<Mesh> found;
        std::string error = Resolve(value, assets ? &assets->Meshes : nullptr, "mesh", found);
        // Assigned even after an error, so a value that fails to resolve clears the previous mesh.
        static_cast<MeshRenderer&>(c).m_Mesh = found;
        return error;
    };
    mesh.Copy = [](const Component& from, Component& to, const CloneContext&) {
        static_cast<MeshRenderer&>(to).m_Mesh = static_cast<const MeshRenderer&>(from).m_Mesh;
    };

    FieldInfo materials;
    materials.Name = "Materials";
    materials.Read = [](Component& c, const nlohmann::json& value, LoadContext& context) -> std::string {
        // A value that is not a list returns before the slots are cleared, so the old materials
        // survive.
        if (!value.is_array()) return fmt::format("expected a list, got {}", JsonKindName(value));
        const TemplateAssets* assets = AssetsOf(context);
        auto& slots = static_cast<MeshRenderer&>(c).m_Materials;
        slots.clear();
        std::string errors;
        for (std::size_t i = 0; i < value.size(); ++i) {
            std::shared_ptr<Material> found;
            // A bad item does not end the loop. Its slot stays null and its message is added to
            // the others, so a list with failures at 1 and 3 reports "item 1: ...; item 3: ..."
            // and keeps its length.
            if (std::string e = Resolve(value[i], assets ? &assets->Materials : nullptr, "material", found); !e.empty())
                errors += fmt::format("{}item {}: {}", errors.empty() ? "" : "; ", i, e);
            slots.push_back(found);
        }
        return errors;
    };
    // Copies the weak references, so the clone points at the same materials as its source and owns
    // none of them.
    materials.Copy = [](const Component& from, Component& to, const CloneContext&) {
        static_cast<MeshRenderer&>(to).m_Materials = static_cast<const MeshRenderer&>(from).m_Materials;
    };

    registry.Register<MeshRenderer>("MeshRenderer")
        .CustomField(std::move(mesh))
        .CustomField(std::move(materials))
        .Operation("SetEnabled", &Component::SetEnabled);
    registry.AddNodeBuilder(BuildFromNode);
}

} // namespace Platform
