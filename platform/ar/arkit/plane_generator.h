#pragma once

// Plane visuals of the ARKit-like framework. For each plane anchor the session adds, the
// generator clones its plane template (which carries the tag "iOsDebugPlane") under its own
// object, in this order:
//   1. clone the template and activate the clone;
//   2. name the clone after the anchor's identifier;
//   3. build the clone's mesh from the anchor (its PlaneVisual);
//   4. call the "new plane added" hook (the application connects it to its event bus; the hook
//      may hide plane visuals, including this one);
//   5. place the clone at the anchor's transform;
//   6. set the clone's renderer visibility from the new-planes-visible flag.
// Updated anchors move and rebuild their clone; removed anchors destroy it. Notifications reach
// the generator only while it is enabled, so when it is enabled it catches up with the session's
// current plane anchors: a clone (made as above, hook included) for each anchor it has none for,
// its clones of anchors still held moved and rebuilt, and its clones of anchors the session no
// longer holds destroyed. An anchor added again under an identifier that still has a clone gets a
// fresh clone in place of the old one. Main thread only.

#include "platform/ar/arkit/arkit_session.h"
#include "platform/scene/component.h"
#include "platform/scene/template.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Platform {
class ComponentRegistry;
}

namespace Platform::ArKit {

// The mesh of one plane visual, drawn by the object's MeshRenderer (added when missing). The
// renderer's visibility is that MeshRenderer's enabled flag.
class PlaneVisual : public Component {
public:
    void BuildMesh(const PlaneAnchor& anchor);
    const Mesh& PlaneMesh() const { return *m_Mesh; }
    void SetRendererVisible(bool visible);
    bool RendererVisible() const;

    void Awake() override;

private:
    std::shared_ptr<Mesh> m_Mesh = std::make_shared<Mesh>();
};

class PlaneGenerator : public Component {
public:
    Ref<SceneObject> PlaneTemplate; // author-set "PlaneTemplate"

    // Sets the new-planes-visible flag (initially on). Existing visuals are not touched.
    void SetVisibility(bool visible) { m_NewPlanesVisible = visible; }
    bool NewPlanesVisible() const { return m_NewPlanesVisible; }
    // The visual made for an anchor, or null.
    SceneObject* VisualFor(const std::string& identifier) const;

    // Process-wide "new plane added" hook, called at step 4 above. The viewer connects it to its
    // application event NewTrackingPlaneAdded; the platform layer knows no application events.
    static void SetNewPlaneAddedHook(std::function<void()> hook);

    void OnEnable() override;
    void OnDisable() override;

    static void Register(ComponentRegistry& registry);

private:
    void Added(const PlaneAnchor& anchor);
    void Updated(const PlaneAnchor& anchor);
    void Removed(const PlaneAnchor& anchor);
    void CatchUp(Session& session);

    bool m_NewPlanesVisible = true;
    std::map<std::string, Ref<SceneObject>> m_Visuals;
    Session* m_Session = nullptr; // the one subscribed to
    HandlerId m_Added = 0, m_Updated = 0, m_Removed = 0;
};

} // namespace Platform::ArKit
