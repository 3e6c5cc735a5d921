/*
 * Turns the session's planes and feature points into scene objects with meshes. Each frame the
 * generator drops the visuals of stopped planes and then makes one for every plane it does not
 * know yet. A visual keeps its own handle to the plane and copies its pose from then on, while its
 * outline mesh is built once, on Initialize. The point cloud mesh is refilled on every update
 * instead.
 */
#include "platform/ar/arcore/plane_generator.h"

#include "platform/ar/arcore/arcore_service.h"
#include "platform/ar/arcore/tracked_camera.h"
#include "platform/render/mesh_renderer.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/scene.h"

#include <algorithm>

namespace Platform::ArCore {

void PlaneGenerator::Update() {
    Session::GetTrackables(m_Planes, TrackableQueryFilter::All);
    // Visuals of stopped planes go, whether or not their own updates still run.
    std::erase_if(m_Visuals, [](const Visual& v) {
        if (v.Plane.GetTrackingState() != TrackingState::Stopped) {
            return false;
        }
        // The object may be gone already, for instance through its visualizer's own Update; the
        // entry is dropped either way.
        if (SceneObject* object = v.Object.Get()) {
            Destroy(*object);
        }
        return true;
    });

    // Both lists are in detection order, so a known plane is nearly always at the cursor.
    std::size_t cursor = 0;
    for (const DetectedPlane& plane : m_Planes) {
        // A stopped plane can stay in the session's list. Its visual was just erased, so without
        // this skip a new one would be made and destroyed every frame.
        if (plane.GetTrackingState() == TrackingState::Stopped) {
            continue;
        }
        if (cursor < m_Visuals.size() && m_Visuals[cursor].Plane == plane) {
            ++cursor;
            continue;
        }
        // Reached when the lists are out of step. With visuals A, B, C and planes A, C, the cursor
        // stands on B, the search finds C at index 2 and the cursor moves on to 3.
        const auto known = std::find_if(m_Visuals.begin(), m_Visuals.end(), [&](const Visual& v) { return v.Plane == plane; });
        if (known != m_Visuals.end()) {
            cursor = static_cast<std::size_t>(known - m_Visuals.begin()) + 1;
            continue;
        }
        MakeVisual(plane);
        cursor = m_Visuals.size();
    }
}

void PlaneGenerator::MakeVisual(const DetectedPlane& plane) {
    Scene& scene = GetScene();
    SceneObject* object = nullptr;
    if (SceneObject* original = PlaneTemplate.Get()) {
        object = &scene.Instantiate(*original, &GameObject());
        object->SetActive(true); // the template itself is usually kept inactive
    } else {
        object = &scene.CreateObject("DetectedPlaneVisualizer", &GameObject());
    }
    // A template may bring its own visualizer, which is then used instead of adding a second one.
    PlaneVisualizer* visual = object->GetComponent<PlaneVisualizer>();
    if (!visual) {
        visual = &object->AddComponent<PlaneVisualizer>();
    }
    visual->Initialize(plane);
    // Set for both values of the flag, so the renderer state saved in a template does not decide
    // how the visual starts.
    visual->SetRendererVisible(ShowNewPlanes);
    // This entry, not the living object, marks the plane as known.
    m_Visuals.push_back({plane, object->GetRef()});
}

void PlaneGenerator::Register(ComponentRegistry& registry) {
    registry.Register<PlaneGenerator>("ArCorePlaneGenerator")
        .Field("PlaneTemplate", &PlaneGenerator::PlaneTemplate)
        .Field("ShowNewPlanes", &PlaneGenerator::ShowNewPlanes);
    registry.Register<PlaneVisualizer>("ArCorePlaneVisualizer");
    registry.Register<PointCloudVisualizer>("ArCorePointCloudVisualizer");
    registry.Register<TrackedCamera>("ArCoreTrackedCamera");
}

// Without a current service the object keeps its last pose.
void TrackedCamera::Follow() {
    if (!Service::Current()) {
        return;
    }
    const Pose pose = Frame::CameraPose();
    GetTransform().SetPosition(pose.Position);
    GetTransform().SetRotation(pose.Rotation);
}

void PlaneVisualizer::Initialize(const DetectedPlane& plane) {
    // Rebuild reads the stored handle, so it has to be set first.
    m_Plane = plane;
    Rebuild();
}

// An existing renderer gets the mesh too, replacing one that came with a template, so repeated
// calls are harmless.
MeshRenderer& EnsureRenderer(SceneObject& object, const std::shared_ptr<Mesh>& mesh) {
    MeshRenderer* renderer = object.GetComponent<MeshRenderer>();
    if (!renderer) {
        renderer = &object.AddComponent<MeshRenderer>();
    }
    renderer->SetSharedMesh(mesh);
    return *renderer;
}

void PlaneVisualizer::Awake() { EnsureRenderer(GameObject(), m_Mesh); }

void PlaneVisualizer::SetRendererVisible(bool visible) { EnsureRenderer(GameObject(), m_Mesh).SetEnabled(visible); }

bool PlaneVisualizer::RendererVisible() const {
    const MeshRenderer* renderer = GameObject().GetComponent<MeshRenderer>();
    return renderer && renderer->Enabled();
}

void PlaneVisualizer::Rebuild() {
    const Pose pose = m_Plane.CenterPose();
    GetTransform().SetPosition(pose.Position);
    GetTransform().SetRotation(pose.Rotation);
    // A fan over the boundary, in the plane's own frame.
    Mesh& mesh = *m_Mesh;
    static const std::vector<glm::vec2> k_None;
    // A plane without data binds to the static empty list: both loops then run zero times and the
    // mesh ends up empty.
    const std::vector<glm::vec2>& polygon = m_Plane.Data() ? m_Plane.Data()->Polygon : k_None;
    mesh.Name = "DetectedPlane";
    mesh.Positions.clear();
    mesh.Normals.clear();
    mesh.Indices.clear();
    // The bounds grow from the origin, so they contain the plane's centre even if the polygon does
    // not: x from 1 to 2 gives bounds from 0 to 2.
    mesh.BoundsMin = glm::vec3(0.0f);
    mesh.BoundsMax = glm::vec3(0.0f);
    for (const glm::vec2& v : polygon) {
        const glm::vec3 p(v.x, 0.0f, v.y);
        mesh.Positions.push_back(p);
        mesh.Normals.emplace_back(0.0f, 1.0f, 0.0f);
        mesh.BoundsMin = glm::min(mesh.BoundsMin, p);
        mesh.BoundsMax = glm::max(mesh.BoundsMax, p);
    }
    // Four corners give the triangles 0,1,2 and 0,2,3. Comparing i + 1 with the size avoids
    // subtracting from an unsigned size, which would wrap for an empty polygon.
    for (std::uint32_t i = 1; i + 1 < polygon.size(); ++i) {
        mesh.Indices.insert(mesh.Indices.end(), {0u, i, i + 1});
    }
}

void PlaneVisualizer::Update() {
    // The handle is empty until Initialize has run.
    if (!m_Plane) {
        return;
    }
    if (m_Plane.GetTrackingState() == TrackingState::Stopped) {
        GetScene().Destroy(GameObject());
        return;
    }
    const Pose pose = m_Plane.CenterPose();
    GetTransform().SetPosition(pose.Position);
    GetTransform().SetRotation(pose.Rotation);
}

void PointCloudVisualizer::Awake() {
    m_Mesh->Name = "PointCloud";
    EnsureRenderer(GameObject(), m_Mesh);
}

void PointCloudVisualizer::SetRendererVisible(bool visible) { EnsureRenderer(GameObject(), m_Mesh).SetEnabled(visible); }

bool PointCloudVisualizer::RendererVisible() const {
    const MeshRenderer* renderer = GameObject().GetComponent<MeshRenderer>();
    return renderer && renderer->Enabled();
}

void PointCloudVisualizer::Update() {
    Frame::GetPointCloud(m_Points);
    // The points in this object's frame, refilled in place.
    auto& positions = m_Mesh->Positions;
    positions.clear();
    for (const glm::vec4& p : m_Points) {
        // The renderer applies this object's transform again, so the service's points are taken
        // back through it first: with the object moved to x = 1, a point at x = 3 is stored as 2.
        // The confidence stays in m_Points only.
        positions.push_back(GetTransform().InverseTransformPoint(glm::vec3(p)));
    }
}

} // namespace Platform::ArCore
