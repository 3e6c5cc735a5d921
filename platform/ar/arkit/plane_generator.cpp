/*
 * Keeps a cloned object for each plane anchor in m_Visuals, keyed by the anchor's identifier.
 * OnEnable subscribes to the three plane notifications and then lets CatchUp bring the map in line
 * with the anchors the session holds; after that Added, Updated and Removed keep it current until
 * OnDisable. Clones stay in the scene while the generator is disabled. Each clone's PlaneVisual
 * turns the anchor's boundary into a mesh that it shares with the object's MeshRenderer.
 */
#include "platform/ar/arkit/plane_generator.h"

#include "platform/log/log.h"
#include "platform/render/mesh_renderer.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/scene.h"

#include <algorithm>
#include <vector>

namespace Platform::ArKit {

namespace {
// The function-local static is built on first use, so the hook can be set at any point of
// start-up.
std::function<void()>& Hook() {
    static std::function<void()> hook;
    return hook;
}

void Place(SceneObject& object, const PlaneAnchor& anchor) {
    object.GetTransform().SetPosition(MatrixOps::GetPosition(anchor.Transform));
    object.GetTransform().SetRotation(MatrixOps::GetRotation(anchor.Transform));
}
} // namespace

void PlaneGenerator::SetNewPlaneAddedHook(std::function<void()> hook) { Hook() = std::move(hook); }

namespace {
// Assigning the mesh on every call makes the order of calls irrelevant: whether Awake or
// SetRendererVisible comes first, the renderer exists and draws this visual's mesh.
MeshRenderer& Renderer(SceneObject& object, const std::shared_ptr<Mesh>& mesh) {
    MeshRenderer* renderer = object.GetComponent<MeshRenderer>();
    if (!renderer) {
        renderer = &object.AddComponent<MeshRenderer>();
    }
    renderer->SetSharedMesh(mesh);
    return *renderer;
}
} // namespace

void PlaneVisual::Awake() { Renderer(GameObject(), m_Mesh); }

void PlaneVisual::SetRendererVisible(bool visible) { Renderer(GameObject(), m_Mesh).SetEnabled(visible); }

// Unlike the setter this adds no renderer; a missing one counts as not visible.
bool PlaneVisual::RendererVisible() const {
    const MeshRenderer* renderer = GameObject().GetComponent<MeshRenderer>();
    return renderer && renderer->Enabled();
}

// Refills the same Mesh object in place, so the renderer that shares it needs no new assignment
// after an update.
void PlaneVisual::BuildMesh(const PlaneAnchor& anchor) {
    Mesh& mesh = *m_Mesh;
    mesh.Name = anchor.Identifier;
    mesh.Positions.clear();
    mesh.Normals.clear();
    mesh.Indices.clear();
    // The bounds grow from the origin, not from the first vertex, so the box includes the anchor's
    // origin: vertices with x from 1 to 2 give bounds from 0 to 2. An empty boundary leaves a zero
    // box.
    mesh.BoundsMin = glm::vec3(0.0f);
    mesh.BoundsMax = glm::vec3(0.0f);
    for (const glm::vec3& v : anchor.BoundaryVertices) {
        const glm::vec3 p(v.x, v.y, -v.z); // framework to scene axes
        mesh.Positions.push_back(p);
        mesh.Normals.emplace_back(0.0f, 1.0f, 0.0f);
        mesh.BoundsMin = glm::min(mesh.BoundsMin, p);
        mesh.BoundsMax = glm::max(mesh.BoundsMax, p);
    }
    // A triangle fan around vertex 0: five vertices give (0,1,2), (0,2,3) and (0,3,4). It suits
    // outlines whose vertices can all be reached from vertex 0, such as convex ones. Fewer than
    // three vertices give no triangles, and writing i + 1 < size avoids the unsigned wrap that
    // size - 1 would have on an empty list.
    for (std::uint32_t i = 1; i + 1 < mesh.Positions.size(); ++i) {
        mesh.Indices.insert(mesh.Indices.end(), {0u, i, i + 1});
    }
}

// Null means either an unknown identifier or an entry whose object no longer resolves; callers
// treat both as having no visual.
SceneObject* PlaneGenerator::VisualFor(const std::string& identifier) const {
    auto it = m_Visuals.find(identifier);
    return it == m_Visuals.end() ? nullptr : it->second.Get();
}

void PlaneGenerator::OnEnable() {
    Session* session = Session::Current();
    m_Session = session;
    if (!session) {
        return;
    }
    const Ref<PlaneGenerator> self = GetRef<PlaneGenerator>();
    m_Added = session->PlaneAnchorAdded.Add([self](const PlaneAnchor& a) {
        if (PlaneGenerator* g = self.Get()) {
            g->Added(a);
        }
    });
    m_Updated = session->PlaneAnchorUpdated.Add([self](const PlaneAnchor& a) {
        if (PlaneGenerator* g = self.Get()) {
            g->Updated(a);
        }
    });
    m_Removed = session->PlaneAnchorRemoved.Add([self](const PlaneAnchor& a) {
        if (PlaneGenerator* g = self.Get()) {
            g->Removed(a);
        }
    });
    // Must come after the subscriptions: the hook run from here may disable this generator, and
    // OnDisable can only remove handlers whose ids are already stored.
    CatchUp(*session);
}

void PlaneGenerator::CatchUp(Session& session) {
    std::vector<PlaneAnchor> anchors;
    session.GetPlaneAnchors(anchors);
    // Stale clones go first, then the held anchors are walked. With clones for A and B and a
    // session holding B and C, A is destroyed, B is updated and C is added.
    std::erase_if(m_Visuals, [&](const auto& entry) {
        if (std::any_of(anchors.begin(), anchors.end(), [&](const PlaneAnchor& a) { return a.Identifier == entry.first; })) {
            return false;
        }
        if (SceneObject* object = entry.second.Get()) {
            GetScene().Destroy(*object);
        }
        return true;
    });
    for (const PlaneAnchor& anchor : anchors) {
        if (VisualFor(anchor.Identifier)) {
            Updated(anchor);
        } else if (IsActiveAndEnabled()) { // the hook of an earlier clone may have disabled it
            Added(anchor);
        }
    }
}

void PlaneGenerator::OnDisable() {
    // Only the session subscribed to; one installed in its place has handlers of its own.
    if (Session* session = Session::Current(); session && session == m_Session) {
        session->PlaneAnchorAdded.Remove(m_Added);
        session->PlaneAnchorUpdated.Remove(m_Updated);
        session->PlaneAnchorRemoved.Remove(m_Removed);
    }
    m_Added = m_Updated = m_Removed = 0;
}

void PlaneGenerator::Added(const PlaneAnchor& anchor) {
    // Without a template no entry is made, so later updates of this anchor do nothing.
    SceneObject* original = PlaneTemplate.Get();
    if (!original) {
        Log::Error("ArKitPlaneGenerator: no PlaneTemplate is set; plane anchor " + anchor.Identifier + " has no visual");
        return;
    }
    // The same identifier again (a re-detection whose removal was missed): a fresh clone.
    if (SceneObject* stale = VisualFor(anchor.Identifier)) {
        GetScene().Destroy(*stale);
    }
    m_Visuals.erase(anchor.Identifier);
    SceneObject& clone = GetScene().Instantiate(*original, &GameObject());
    clone.SetActive(true);
    clone.SetName(anchor.Identifier);
    PlaneVisual* visual = clone.GetComponent<PlaneVisual>();
    if (!visual) {
        visual = &clone.AddComponent<PlaneVisual>();
    }
    visual->BuildMesh(anchor);
    // The hook runs application code that may destroy the clone, so after it the clone and its
    // visual are reached only through these Refs. The map entry is made before the hook so that
    // VisualFor already finds the clone from inside it.
    const Ref<SceneObject> ref = clone.GetRef();
    const Ref<PlaneVisual> visualRef = visual->GetRef<PlaneVisual>();
    m_Visuals[anchor.Identifier] = ref;
    if (const auto& hook = Hook()) {
        hook();
    }
    if (SceneObject* object = ref.Get()) {
        Place(*object, anchor);
    }
    if (PlaneVisual* v = visualRef.Get()) {
        // The flag is read after the hook, so a SetVisibility call made by the hook counts for
        // this clone too. It also replaces any visibility the hook set on this clone directly.
        v->SetRendererVisible(m_NewPlanesVisible);
    }
}

// Visibility is left as it is, so a hidden plane stays hidden while it is refined. Anchors without
// a visual are ignored.
void PlaneGenerator::Updated(const PlaneAnchor& anchor) {
    if (SceneObject* object = VisualFor(anchor.Identifier)) {
        Place(*object, anchor);
        if (PlaneVisual* visual = object->GetComponent<PlaneVisual>()) {
            visual->BuildMesh(anchor);
        }
    }
}

void PlaneGenerator::Removed(const PlaneAnchor& anchor) {
    if (SceneObject* object = VisualFor(anchor.Identifier)) {
        GetScene().Destroy(*object);
    }
    // Runs even when the object is already gone, so no dead entry stays behind.
    m_Visuals.erase(anchor.Identifier);
}

void PlaneGenerator::Register(ComponentRegistry& registry) {
    registry.Register<PlaneGenerator>("ArKitPlaneGenerator").Field("PlaneTemplate", &PlaneGenerator::PlaneTemplate);
    registry.Register<PlaneVisual>("ArKitPlaneVisual");
}

} // namespace Platform::ArKit
