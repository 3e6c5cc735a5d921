/*
 * Holds the tree of objects a scene owns and the ways to create, move and search them. An object
 * sits in m_Roots or in its parent's m_Children, with m_Parent telling which; Attach and Detach
 * change the list and the pointer together. CreateObject ends in Attach, while Reparent runs
 * Detach and Attach, restores the world pose if asked, and passes a changed active state to
 * UpdateActivation. Searches go depth-first in root order, and those built on ForEachObject walk a
 * snapshot of Refs.
 */
#include "platform/scene/scene.h"

#include "platform/log/log.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/scene_internal.h"

#include <fmt/format.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

// Ownership, the hierarchy and searches. The rest of Scene: scene_lifecycle.cpp (lifecycle
// steps and the frame walks), scene_instantiate.cpp (templates and clones),
// scene_kept_on_load.cpp (objects kept across loads), scene_destruction.cpp.

namespace Platform {

namespace SceneDetail {

// abi::__cxa_demangle returns a malloc'd buffer, hence std::free as the deleter. If it fails, the
// name comes back unchanged.
std::string Demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

// Call it from inside a catch handler: std::current_exception() is null elsewhere and the trace
// would have no exception. A null what selects the unknown-exception wording.
void LogStepFailure(const std::type_info& type, const Ref<SceneObject>& owner, const char* step, const char* what) {
    const std::string name = Demangle(type.name());
    // A step can destroy its own object, so the path is read only if the Ref still resolves.
    const SceneObject* object = owner.Get();
    const std::string where = fmt::format("Component.{} of {} ({})", step, object ? object->Path() : "a destroyed object", name);
    Log::Write(LogLevel::Error,
               what ? fmt::format("{}.{} failed: {}", name, step, what)
                    : fmt::format("{}.{} failed with an unknown exception", name, step),
               ExceptionTrace(std::current_exception(), where));
}

// Appends without clearing out, so callers can gather several roots into one vector.
void CollectPreorder(SceneObject& root, std::vector<SceneObject*>& out) {
    out.push_back(&root);
    for (SceneObject* child : root.Children()) CollectPreorder(*child, out);
}

SceneObject& RootOf(SceneObject& object) {
    SceneObject* root = &object;
    while (root->Parent()) root = root->Parent();
    return *root;
}

} // namespace SceneDetail

using SceneDetail::CollectPreorder;

Scene::Scene(std::string name, const ComponentRegistry* registry)
    : m_Name(std::move(name)), m_Registry(registry ? registry : &ComponentRegistry::Instance()) {}

Scene::~Scene() {
    // OnDestroy may create objects; give up after a generous number of rounds rather than loop.
    for (int round = 0; round < 100000 && !m_Roots.Empty(); ++round) DestroyImmediate(m_Roots.Front());
    // Drops whatever is left after the last round while m_Rosters still exists; m_Roots is
    // declared before it and would otherwise be destroyed after it.
    m_Roots.Clear();
}

SceneObject& Scene::CreateObject(std::string name, SceneObject* parent) {
    auto object = std::unique_ptr<SceneObject>(new SceneObject(*this, std::move(name)));
    SceneObject& result = *object;
    // The call must return an object, so an unusable parent is logged and replaced by the root
    // list instead of failing the creation.
    if (parent && (&parent->GetScene() != this || parent->m_Destroying)) {
        Log::Error(fmt::format("Cannot create \"{}\" under \"{}\": the parent {}; it was created at the root instead.",
                               result.Name(), parent->Path(),
                               parent->m_Destroying ? "is being destroyed" : "belongs to another scene"));
        parent = nullptr;
    }
    Attach(std::move(object), parent);
    return result;
}

std::vector<SceneObject*> Scene::RootObjects() const {
    std::vector<SceneObject*> result;
    result.reserve(m_Roots.Size());
    for (SceneObject* r : m_Roots) result.push_back(r);
    return result;
}

// Objects destroyed during a walk over the result read as empty Refs, and objects created during
// it are not visited.
std::vector<Ref<SceneObject>> Scene::SnapshotObjects() const {
    std::vector<SceneObject*> all;
    for (SceneObject* r : m_Roots) CollectPreorder(*r, all);
    std::vector<Ref<SceneObject>> refs;
    refs.reserve(all.size());
    for (SceneObject* o : all) refs.push_back(o->GetRef());
    return refs;
}

std::size_t Scene::ObjectCount() const {
    std::vector<SceneObject*> all;
    for (SceneObject* r : m_Roots) CollectPreorder(*r, all);
    return all.size();
}

std::vector<SceneObject*> Scene::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<SceneObject*> found;
    ForEachObject([&](SceneObject& o) {
        if (o.CompareTag(tag) && o.ActiveInHierarchy()) found.push_back(&o);
    });
    return found;
}

namespace {

// Depth-first, parent first; nothing is called, so no snapshot is needed (and none allocated).
SceneObject* FirstActiveWithTag(SceneObject& o, std::string_view tag) {
    if (!o.ActiveInHierarchy()) return nullptr; // nor anything below it
    if (o.CompareTag(tag)) return &o;
    for (std::size_t i = 0; i < o.ChildCount(); ++i)
        if (SceneObject* found = FirstActiveWithTag(*o.GetChild(i), tag)) return found;
    return nullptr;
}

} // namespace

SceneObject* Scene::FindWithTag(std::string_view tag) const {
    for (SceneObject* root : m_Roots)
        if (SceneObject* found = FirstActiveWithTag(*root, tag)) return found;
    return nullptr;
}

// "Canvas/Panel/Button" splits at the first slash into the root name "Canvas" and the rest
// "Panel/Button", which FindChild looks up below that root. A name without a slash matches at any
// depth, and so does "/Canvas", because the leading slash is removed first. Both "" and "/" give
// null.
SceneObject* Scene::Find(std::string_view path) const {
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    if (path.empty()) return nullptr;
    std::size_t slash = path.find('/');
    if (slash == std::string_view::npos) {
        SceneObject* found = nullptr;
        // ForEachObject has no early exit, so the test on found keeps the first match.
        ForEachObject([&](SceneObject& o) {
            if (!found && o.Name() == path && o.ActiveInHierarchy()) found = &o;
        });
        return found;
    }
    std::string_view rootName = path.substr(0, slash);
    std::string_view rest = path.substr(slash + 1);
    // Roots may share a name: a missing or inactive match under one moves on to the next.
    for (SceneObject* root : m_Roots) {
        if (root->Name() != rootName) continue;
        SceneObject* o = root->FindChild(rest);
        if (o && o->ActiveInHierarchy()) return o;
    }
    return nullptr;
}

// --- hierarchy -------------------------------------------------------------------------------

std::unique_ptr<SceneObject> Scene::Detach(SceneObject& object) {
    // m_Parent selects the owning list, so it has to be read before it is cleared below.
    ObjectList& list = object.m_Parent ? object.m_Parent->m_Children : m_Roots;
    std::unique_ptr<SceneObject> holder = list.Take(object);
    object.m_Parent = nullptr;
    return holder;
}

// Checks nothing itself; CreateObject and Reparent vet the parent first. m_Parent is set before
// the move, which leaves the pointer empty.
void Scene::Attach(std::unique_ptr<SceneObject> object, SceneObject* parent) {
    object->m_Parent = parent;
    (parent ? parent->m_Children : m_Roots).Add(std::move(object));
}

// Every refusal comes before the first change, so a false result leaves the tree as it was. Naming
// the present parent succeeds at once and keeps the sibling order.
bool Scene::Reparent(SceneObject& object, SceneObject* parent, bool keepWorld) {
    if (parent == object.m_Parent) return true;
    auto refuse = [&](const std::string& why) {
        Log::Error(fmt::format("Cannot move \"{}\" under \"{}\": {}", object.Path(),
                               parent ? parent->Path() : std::string("the scene root"), why));
        return false;
    };
    if (parent && &parent->GetScene() != this) return refuse("the new parent belongs to another scene.");
    if (object.m_Destroying) return refuse("the object is being destroyed.");
    if (parent && parent->m_Destroying)
        return refuse("the new parent is being destroyed; create the object elsewhere or wait for the end of the frame.");
    // A cycle would cut the subtree off from the roots and make RootOf loop forever.
    if (parent && parent->IsChildOf(object)) return refuse("the new parent is the object itself or one of its descendants.");

    // The world pose is read before the move, because the same local values mean another pose
    // under a new parent.
    Transform& t = object.GetTransform();
    glm::vec3 position = t.Position();
    glm::quat rotation = t.Rotation();
    glm::vec3 scale = t.LossyScale();
    bool wasActive = object.ActiveInHierarchy();

    Attach(Detach(object), parent);

    if (keepWorld) {
        t.SetPosition(position);
        t.SetRotation(rotation);
        // World scale is divided by the parent's: 6 under a parent of 2 gives a local 3. An axis
        // where the parent's scale is 0 keeps its local value, since no division is possible.
        glm::vec3 parentScale = parent ? parent->GetTransform().LossyScale() : glm::vec3(1.0f);
        glm::vec3 local = t.LocalScale();
        for (int i = 0; i < 3; ++i) local[i] = parentScale[i] != 0.0f ? scale[i] / parentScale[i] : local[i];
        t.SetLocalScale(local);
    }
    // Moving an active object under an inactive parent changes its effective state though its own
    // flag stays. This comes last so that lifecycle steps see the final parent and transform.
    if (wasActive != object.ActiveInHierarchy()) UpdateActivation(object);
    return true;
}
// --- short forms -----------------------------------------------------------------------------

void Destroy(SceneObject& object) { object.GetScene().Destroy(object); }
void Destroy(Component& component) { component.GetScene().Destroy(component); }
void DestroyImmediate(SceneObject& object) { object.GetScene().DestroyImmediate(object); }
void DestroyImmediate(Component& component) { component.GetScene().DestroyImmediate(component); }
void DontDestroyOnLoad(SceneObject& object) { object.GetScene().DontDestroyOnLoad(object); }

} // namespace Platform
