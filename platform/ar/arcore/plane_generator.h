#pragma once

// Plane visuals of the ARCore-like service. The generator makes one visual, a child of its own
// object, for every plane the session newly detects, cloned from its plane template (an object
// reference, usually an inactive child) or made bare when there is none. Each visual starts with
// its renderer shown or hidden by the generator's show-new-planes flag; a visual follows its
// plane while its per-frame updates (the component's enabled flag) are on, removes itself once
// the plane is stopped, and never switches its renderer on by itself. Main thread only.
//
// "Newly detected" means new to this generator: every frame it compares the session's planes
// with the planes it has made visuals for, instead of trusting the service's per-frame New
// filter, which a generator misses whenever a plane is first reported in a service frame it does
// not query (a session started after the generator's Update in a frame, a generator that was
// disabled for a while). A plane gets one visual for as long as it is not stopped, even when
// that visual is destroyed from outside. Once a plane is stopped (also when its session ends or
// is restarted) the generator destroys its visual, even one whose per-frame updates are off, so
// a restarted session's planes never sit beside stale visuals of the old session's planes.
// Stopped planes get no visual.

#include "platform/ar/arcore/trackable.h"
#include "platform/scene/component.h"
#include "platform/scene/template.h"

#include <memory>
#include <vector>

namespace Platform {
class ComponentRegistry;
class MeshRenderer;
} // namespace Platform

namespace Platform::ArCore {

class PlaneVisualizer;

class PlaneGenerator : public Component {
public:
    Ref<SceneObject> PlaneTemplate; // author-set "PlaneTemplate"
    bool ShowNewPlanes = true;      // author-set "ShowNewPlanes"

    void Update() override;

    static void Register(ComponentRegistry& registry);

private:
    void MakeVisual(const DetectedPlane& plane);

    struct Visual {
        DetectedPlane Plane;
        Ref<SceneObject> Object;
    };
    std::vector<DetectedPlane> m_Planes; // the session's planes, refilled in place every frame
    std::vector<Visual> m_Visuals;       // detection order; grows only when a plane is new
};

class PlaneVisualizer : public Component {
public:
    // Attaches the visual to its plane and builds its mesh and pose from it.
    void Initialize(const DetectedPlane& plane);
    const DetectedPlane& Plane() const { return m_Plane; }

    // The renderer's visibility: the enabled flag of the object's MeshRenderer, which the
    // visual adds when the object has none and which draws the plane's mesh.
    void SetRendererVisible(bool visible);
    bool RendererVisible() const;
    const Mesh& PlaneMesh() const { return *m_Mesh; }

    void Awake() override;
    void Update() override;

private:
    void Rebuild();

    DetectedPlane m_Plane;
    std::shared_ptr<Mesh> m_Mesh = std::make_shared<Mesh>();
};

// Draws the session's feature points as a point mesh through the object's MeshRenderer (added
// when missing); the renderer's visibility is switched from outside.
class PointCloudVisualizer : public Component {
public:
    void SetRendererVisible(bool visible);
    bool RendererVisible() const;
    // The points of the last frame (position and confidence).
    const std::vector<glm::vec4>& Points() const { return m_Points; }
    const Mesh& PointMesh() const { return *m_Mesh; }

    void Awake() override;
    void Update() override;

private:
    std::vector<glm::vec4> m_Points;
    std::shared_ptr<Mesh> m_Mesh = std::make_shared<Mesh>();
};

// The object's MeshRenderer, added (drawing `mesh`) when there is none.
MeshRenderer& EnsureRenderer(SceneObject& object, const std::shared_ptr<Mesh>& mesh);

} // namespace Platform::ArCore
