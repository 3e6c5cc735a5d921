#pragma once

// Draws a mesh with an ordered list of material slots. The mesh and the materials belong to
// whoever loaded them (a content package, a scene): the renderer holds weak references, so when
// the package is unloaded with its objects, renderers that stay in the scene keep their slots
// but every slot (and the mesh) reads as empty. Enabled() is the visibility flag: a disabled
// renderer is not drawn. A material made at run time needs an owner too (MaterialLibrary::Keep).
// Main thread only.

#include "platform/scene/component.h"
#include "platform/scene/template.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace Platform {

class ComponentRegistry;

class MeshRenderer : public Component {
public:
    std::shared_ptr<Mesh> SharedMesh() const { return m_Mesh.lock(); }
    void SetSharedMesh(const std::shared_ptr<Mesh>& mesh) { m_Mesh = mesh; }

    // One entry per slot, in order; a slot whose material is gone (or was never set) is null.
    std::vector<std::shared_ptr<Material>> SharedMaterials() const;
    // Replaces the whole list; the slot count becomes that of `materials`.
    void SetSharedMaterials(const std::vector<std::shared_ptr<Material>>& materials);
    // The first slot, or null.
    std::shared_ptr<Material> SharedMaterial() const { return SharedMaterialAt(0); }
    // The slot's material, or null (an empty slot, or one past the list).
    std::shared_ptr<Material> SharedMaterialAt(std::size_t slot) const;
    std::size_t MaterialCount() const { return m_Materials.size(); }

    // Materials are never edited through a renderer here, so the per-renderer list is the shared
    // list: writing it back changes this renderer's slots only.
    std::vector<std::shared_ptr<Material>> Materials() const { return SharedMaterials(); }
    void SetMaterials(const std::vector<std::shared_ptr<Material>>& materials) { SetSharedMaterials(materials); }

    // Enabled and in an active hierarchy.
    bool IsVisible() const { return IsActiveAndEnabled(); }

    // Type "MeshRenderer": fields "Mesh" (an index into the loaded data's meshes, or a mesh
    // name) and "Materials" (a list of indices into its materials, or material names, also looked
    // up in the MaterialLibrary); operation "SetEnabled" (bool). Also a node builder: a node with
    // a mesh ("mesh" / MeshIndex >= 0) gets a MeshRenderer with that mesh and its materials.
    static void Register(ComponentRegistry& registry);

private:
    std::weak_ptr<Mesh> m_Mesh;
    std::vector<std::weak_ptr<Material>> m_Materials;
};

} // namespace Platform
