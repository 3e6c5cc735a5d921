#pragma once

// Plane visuals of the ARCore-like service. The generator makes one visual, a child of its own
// object, for every plane the session newly detects, cloned from its plane template (an object
// reference, usually an inactive child) or made bare when there is none. Each visual starts with
// its renderer shown or hidden by the generator's show-new-planes flag; a visual follows its
// plane while its per-frame updates (the component's enabled flag) are on, removes itself once
// the plane is stopped, and never switches its renderer on by itself. Main thread only.

#include "platform/ar/arcore/trackable.h"
#include "platform/scene/component.h"
#include "platform/scene/template.h"

#include <memory>
#include <vector>

namespace Platform {
class ComponentRegistry;
}

namespace Platform::ArCore {

class PlaneVisualizer;

class PlaneGenerator : public Component {
public:
    Ref<SceneObject> PlaneTemplate; // author-set "PlaneTemplate"
    bool ShowNewPlanes = true;      // author-set "ShowNewPlanes"

    void Update() override;

    static void Register(ComponentRegistry& registry);

private:
    std::vector<DetectedPlane> m_newPlanes;
};

class PlaneVisualizer : public Component {
public:
    // Attaches the visual to its plane and builds its mesh and pose from it.
    void Initialize(const DetectedPlane& plane);
    const DetectedPlane& Plane() const { return m_plane; }

    // The renderer's visibility (the mesh renderer of the object, when it has one).
    void SetRendererVisible(bool visible);
    bool RendererVisible() const { return m_rendererVisible; }
    const Mesh& PlaneMesh() const { return *m_mesh; }

    void Update() override;

private:
    void Rebuild();

    DetectedPlane m_plane;
    bool m_rendererVisible = true;
    std::shared_ptr<Mesh> m_mesh = std::make_shared<Mesh>();
};

// Draws the session's feature points. The renderer's visibility is switched from outside.
class PointCloudVisualizer : public Component {
public:
    void SetRendererVisible(bool visible) { m_rendererVisible = visible; }
    bool RendererVisible() const { return m_rendererVisible; }
    // The points of the last frame (position and confidence).
    const std::vector<glm::vec4>& Points() const { return m_points; }

    void Update() override;

private:
    bool m_rendererVisible = true;
    std::vector<glm::vec4> m_points;
};

} // namespace Platform::ArCore
