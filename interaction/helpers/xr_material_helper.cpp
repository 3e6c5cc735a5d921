/*
 * Replaces one material in the list of the mesh renderer on the same object. Awake stores a
 * reference to the renderer, and callback lists then pass a material name, which is looked up in
 * the material library before the swap. EditedMaterialId picks the slot: it is a position in the
 * renderer's list, not an identifier of a material.
 */
#include "interaction/helpers/xr_material_helper.h"

#include "platform/log/log.h"
#include "platform/render/material_library.h"
#include "platform/scene/component_registry.h"

#include <fmt/format.h>

namespace Orvanto::XR::EventSystem {

void XrMaterialHelper::Awake() {
    if (auto* renderer = GameObject().GetComponent<Platform::MeshRenderer>()) {
        m_MeshRenderer = renderer->GetRef<Platform::MeshRenderer>();
    } else {
        Platform::Log::Error(
            fmt::format("XrMaterialHelper on \"{}\" needs a MeshRenderer on the same object.", GameObject().Path()));
    }
}

void XrMaterialHelper::ChangeMaterialWithDefinedId(const std::shared_ptr<Platform::Material>& mat) {
    Platform::MeshRenderer* renderer = m_MeshRenderer.Get();
    if (!renderer) return;
    auto materials = renderer->Materials();
    // With three materials, 0 to 2 are accepted, while -1 or 3 leaves the renderer unchanged
    // without a log entry.
    if (EditedMaterialId < 0 || static_cast<std::size_t>(EditedMaterialId) >= materials.size()) return;
    materials[static_cast<std::size_t>(EditedMaterialId)] = mat;
    renderer->SetMaterials(materials);
}

void XrMaterialHelper::ChangeMaterialWithDefinedIdByName(const std::string& materialName) {
    auto material = Platform::MaterialLibrary::Find(materialName);
    // An unknown name stops here, so the slot keeps its present material.
    if (!material) {
        Platform::Log::Error(
            fmt::format("XrMaterialHelper on \"{}\": no material named \"{}\" is loaded.", GameObject().Path(), materialName));
        return;
    }
    ChangeMaterialWithDefinedId(material);
}

void XrMaterialHelper::Register(Platform::ComponentRegistry& registry) {
    // Content calls the operation by the shorter name but reaches the by-name method, so its
    // argument is text.
    registry.Register<XrMaterialHelper>("XrMaterialHelper")
        .Field("EditedMaterialId", &XrMaterialHelper::EditedMaterialId)
        .Operation("ChangeMaterialWithDefinedId", &XrMaterialHelper::ChangeMaterialWithDefinedIdByName);
}

} // namespace Orvanto::XR::EventSystem
