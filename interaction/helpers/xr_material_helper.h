#pragma once

#include "platform/render/mesh_renderer.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Platform {
class ComponentRegistry;
struct Material;
} // namespace Platform

namespace Orvanto::XR::EventSystem {

// Swaps one material slot (EditedMaterialId) of the mesh renderer on its own object, leaving the
// other slots as they are; an index outside the slots changes nothing. An object without a mesh
// renderer is a content error, logged once at creation. Main thread only.
class XrMaterialHelper : public Platform::Component {
public:
    void Awake() override;

    void ChangeMaterialWithDefinedId(const std::shared_ptr<Platform::Material>& mat);
    // The CallbackList form: a list entry passes the material by its name (MaterialLibrary). An
    // unknown name is logged and changes nothing.
    void ChangeMaterialWithDefinedIdByName(const std::string& materialName);

    // Type "XrMaterialHelper": field "EditedMaterialId"; operation "ChangeMaterialWithDefinedId"
    // (string: the material's name).
    static void Register(Platform::ComponentRegistry& registry);

    // Author-set.
    std::int32_t EditedMaterialId = 0;

private:
    Platform::Ref<Platform::MeshRenderer> m_MeshRenderer;
};

} // namespace Orvanto::XR::EventSystem
