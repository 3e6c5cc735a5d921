#pragma once

// A scene: the objects of one loaded level and their frame steps. The scene owns its objects.
// Main thread only.

#include "platform/scene/component.h"
#include "platform/scene/component_rosters.h"
#include "platform/scene/load_context.h"
#include "platform/scene/ref.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/template.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class ComponentRegistry;

class Scene {
public:
    // `registry` defaults to ComponentRegistry::Instance().
    explicit Scene(std::string name = {}, const ComponentRegistry* registry = nullptr);
    // Destroys every object (OnDisable, OnDestroy) in root order.
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& Name() const { return m_Name; }
    int BuildIndex() const { return m_BuildIndex; }
    void SetBuildIndex(int index) { m_BuildIndex = index; }
    const ComponentRegistry& Registry() const { return *m_Registry; }

    // A new empty object, active, at the end of `parent`'s children (or of the roots). A parent
    // that is being destroyed is refused with an error; the object is made a root instead.
    SceneObject& CreateObject(std::string name, SceneObject* parent = nullptr);
    std::vector<SceneObject*> RootObjects() const;
    std::size_t ObjectCount() const;

    // --- searches (depth-first from the roots, in order) ---
    // First component of type T that is enabled in an active hierarchy, or null.
    template <class T>
    T* FindObjectOfType() const {
        T* found = nullptr;
        ForEachObject([&](SceneObject& o) {
            if (found || !o.ActiveInHierarchy()) return;
            for (T* t : o.GetComponents<T>())
                if (t->IsActiveAndEnabled()) {
                    found = t;
                    return;
                }
        });
        return found;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> found;
        ForEachObject([&](SceneObject& o) {
            for (T* t : o.GetComponents<T>())
                if (includeInactive || t->IsActiveAndEnabled()) found.push_back(t);
        });
        return found;
    }
    // Active objects with the tag.
    std::vector<SceneObject*> FindGameObjectsWithTag(std::string_view tag) const;
    SceneObject* FindWithTag(std::string_view tag) const;
    // An active object by name ("Canvas") or by path from a root ("Canvas/Panel/Button"; a leading
    // '/' is allowed). Inactive objects are not found, nor objects under inactive ones.
    SceneObject* Find(std::string_view path) const;

    // --- templates and clones ---
    // Builds a fresh hierarchy from the template under `parent` (null: a root). Components come
    // from the registry, fields are read and references resolved inside the new hierarchy; then
    // the active part gets Awake and OnEnable. Problems are logged with Log::Error, appended to
    // `errors` when given, and skipped: the rest still loads. (A root that its own Awake
    // destroys at once leaves the returned reference dangling; take a Ref when that can happen.)
    SceneObject& Instantiate(const Template& source, SceneObject* parent = nullptr, std::vector<LoadError>* errors = nullptr);
    SceneObject& Instantiate(const Template& source, const glm::vec3& position, const glm::quat& rotation,
                             SceneObject* parent = nullptr, std::vector<LoadError>* errors = nullptr);
    // Clones a live object with its children: names, tags, active flags, local transforms and the
    // registered fields of registered components. References into the original hierarchy point
    // into the clone; references outside it stay. Unregistered components are not cloned
    // (reported as an error). The clone keeps the original's world transform when `parent` is
    // null, and its local transform under `parent` otherwise.
    SceneObject& Instantiate(const SceneObject& original, SceneObject* parent = nullptr,
                             std::vector<LoadError>* errors = nullptr);
    // The problems Instantiate would report for `source`, without keeping anything, calling any
    // lifecycle step or logging (for tools that inspect content).
    std::vector<LoadError> Check(const Template& source);
    // Adds the nodes of a scene file as root objects (references are paths from those roots).
    // Returns the problems found; they are also logged.
    std::vector<LoadError> LoadNodes(const std::vector<TemplateNode>& roots, const std::string& source,
                                     const std::shared_ptr<TemplateAssets>& assets = nullptr);

    // --- destruction ---
    // At the end of the current frame (Runtime::Tick), or of the next frame when called between
    // frames. The target keeps working until then; Refs read as empty afterwards.
    void Destroy(SceneObject& object);
    void Destroy(Component& component);
    // At once: OnDisable and OnDestroy run before the call returns and Refs read as empty. Calling
    // it again for an object whose destruction is under way does nothing.
    void DestroyImmediate(SceneObject& object);
    void DestroyImmediate(Component& component);

    // --- objects kept across scene loads ---
    // Main thread. Marks the root of `object` to be kept by scene loads: Runtime::LoadScene and
    // ReloadScene move a marked root, with its children and components, into the new scene
    // instead of destroying it. An object whose destruction is under way is refused with an error.
    void DontDestroyOnLoad(SceneObject& object);
    // Takes the mark off the root of `object` again; the next load destroys it with the rest.
    void ClearDontDestroyOnLoad(SceneObject& object);
    // Whether the root of `object` is marked.
    bool IsDontDestroyOnLoad(const SceneObject& object) const;
    // The marked roots that are still roots of this scene and alive, in root order. A marked root
    // moved under another object is kept only if that object's root is marked.
    std::vector<SceneObject*> DontDestroyOnLoadRoots() const;
    // Main thread. Moves a root object with its subtree into `target`, at the end of its roots.
    // Nothing is re-created: components keep their state and Refs, get no lifecycle call, and a
    // Start or end-of-frame destruction still due happens in `target`; the load mark goes along.
    // Refused, with an error logged and false returned, for an object that is not a root of this
    // scene or whose destruction is under way.
    bool MoveRootTo(SceneObject& root, Scene& target);

    // --- frame steps; called by Runtime::Tick in its documented order ---
    void RunPendingStarts();
    void RunUpdates();
    void RunGui();
    void FlushDestroyed();
    void BroadcastFocus(bool hasFocus);
    void BroadcastQuit();
    // Components that have been queued for Start and not started yet.
    std::size_t PendingStartCount() const { return m_PendingStarts.size(); }

    // Depth-first over every object (a snapshot: safe against changes made by `fn`).
    template <class F>
    void ForEachObject(F&& fn) const {
        for (const Ref<SceneObject>& ref : SnapshotObjects())
            if (SceneObject* o = ref.Get()) fn(*o);
    }
    std::vector<Ref<SceneObject>> SnapshotObjects() const;

private:
    friend class SceneObject;
    friend class Component;

    // Lifecycle transitions for every component of `root`'s subtree to match its state
    // (scene_lifecycle.cpp).
    void UpdateActivation(SceneObject& root);
    void UpdateComponent(Component& component);
    void OnComponentAdded(Component& component);
    void QueueStart(Component& component);
    template <class F>
    void WalkLive(ComponentRosters::Kind kind, F&& fn);

    // Ownership and hierarchy (scene.cpp).
    std::unique_ptr<SceneObject> Detach(SceneObject& object);
    void Attach(std::unique_ptr<SceneObject> object, SceneObject* parent);
    bool Reparent(SceneObject& object, SceneObject* parent, bool keepWorld);

    // Templates and clones (scene_instantiate.cpp).
    struct Placement;
    SceneObject& InstantiateTemplate(const Template& source, SceneObject* parent, const Placement* placement,
                                     std::vector<LoadError>* errors);
    SceneObject& BuildNode(const TemplateNode& node, SceneObject* parent, LoadContext& context);
    SceneObject& CloneNode(const SceneObject& original, SceneObject* parent, CloneContext& map,
                           std::vector<std::pair<const Component*, Component*>>& pairs, std::vector<LoadError>& errors);
    void Report(std::vector<LoadError>& found, std::vector<LoadError>* errors);

    std::string m_Name;
    int m_BuildIndex = -1;
    const ComponentRegistry* m_Registry;
    ObjectList m_Roots;
    ComponentRosters m_Rosters;
    int m_Suspended = 0; // while building a hierarchy, lifecycle calls wait for the end
    std::vector<Ref<Component>> m_PendingStarts;
    std::vector<Ref<SceneEntity>> m_DestroyQueue;
    std::vector<Ref<SceneObject>> m_KeptOnLoad; // roots marked DontDestroyOnLoad
};

// Short forms for component code: obj.GetScene().Destroy(obj).
void Destroy(SceneObject& object);
void Destroy(Component& component);
void DestroyImmediate(SceneObject& object);
void DestroyImmediate(Component& component);
// obj.GetScene().DontDestroyOnLoad(obj): keeps the object's root alive across scene loads.
void DontDestroyOnLoad(SceneObject& object);

} // namespace Platform
