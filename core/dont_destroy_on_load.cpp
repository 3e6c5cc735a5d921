#include "core/dont_destroy_on_load.h"

#include "platform/scene/scene_object.h"

namespace Orvanto::XR::EventSystem {

void DontDestroyOnLoad::Start() { m_Marked = true; }

bool DontDestroyOnLoad::IsMarked(const Platform::SceneObject& object) {
    const auto* marker = object.GetComponent<DontDestroyOnLoad>();
    return marker && marker->Marked();
}

} // namespace Orvanto::XR::EventSystem
