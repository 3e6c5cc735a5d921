/*
 * Start sets m_Marked and OnDestroy acts only if it is set, so a component destroyed before its
 * Start leaves the root's state alone.
 */
#include "core/dont_destroy_on_load.h"

#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"

namespace Orvanto::XR::EventSystem {

void DontDestroyOnLoad::Start() {
    m_Marked = true;
    Platform::DontDestroyOnLoad(GameObject());
}

void DontDestroyOnLoad::OnDestroy() {
    if (!m_Marked) return;
    m_Marked = false;
    Platform::SceneObject* root = &GameObject();
    while (root->Parent()) root = root->Parent();
    // With two marked components under one root, destroying the first finds the second and
    // returns; destroying the second clears the root.
    for (const DontDestroyOnLoad* other : root->GetComponentsInChildren<DontDestroyOnLoad>(true))
        if (other != this && other->Marked()) return;
    GetScene().ClearDontDestroyOnLoad(*root);
}

bool DontDestroyOnLoad::IsMarked(const Platform::SceneObject& object) {
    const auto* marker = object.GetComponent<DontDestroyOnLoad>();
    return marker && marker->Marked();
}

} // namespace Orvanto::XR::EventSystem
