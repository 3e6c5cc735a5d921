#include "platform/scene/scene.h"

#include "platform/log/log.h"
#include "platform/scene/component_registry.h"

#include <fmt/format.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <exception>
#include <typeinfo>

namespace Platform {

namespace {

// Runs one lifecycle step; an exception escaping it is logged and does not stop the frame.
std::string Demangle(const char* name)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

template <class F>
void Guarded(Component& c, const char* step, F&& fn)
{
    // Taken before the call: the step may destroy the component before it throws.
    const std::type_info& type = typeid(c);
    try {
        fn();
    } catch (const std::exception& e) {
        Log::Error(fmt::format("{}.{} failed: {}", Demangle(type.name()), step, e.what()));
    } catch (...) {
        Log::Error(fmt::format("{}.{} failed with an unknown exception", Demangle(type.name()), step));
    }
}

void CollectPreorder(SceneObject& root, std::vector<SceneObject*>& out)
{
    out.push_back(&root);
    for (SceneObject* child : root.Children())
        CollectPreorder(*child, out);
}

} // namespace

Scene::Scene(std::string name, const ComponentRegistry* registry)
    : m_Name(std::move(name)), m_Registry(registry ? registry : &ComponentRegistry::Instance())
{
}

Scene::~Scene()
{
    // OnDestroy may create objects; give up after a generous number of rounds rather than loop.
    for (int round = 0; round < 100000 && !m_Roots.empty(); ++round)
        DestroyImmediate(*m_Roots.front());
    m_Roots.clear();
}

SceneObject& Scene::CreateObject(std::string name, SceneObject* parent)
{
    auto object = std::unique_ptr<SceneObject>(new SceneObject(*this, std::move(name)));
    SceneObject& result = *object;
    if (parent && (&parent->GetScene() != this || parent->m_Destroying)) {
        Log::Error(fmt::format("Cannot create \"{}\" under \"{}\": the parent {}; it was created at the root instead.",
                               result.Name(), parent->Path(),
                               parent->m_Destroying ? "is being destroyed" : "belongs to another scene"));
        parent = nullptr;
    }
    Attach(std::move(object), parent);
    return result;
}

std::vector<SceneObject*> Scene::RootObjects() const
{
    std::vector<SceneObject*> result;
    for (const auto& r : m_Roots)
        result.push_back(r.get());
    return result;
}

std::vector<Ref<SceneObject>> Scene::SnapshotObjects() const
{
    std::vector<SceneObject*> all;
    for (const auto& r : m_Roots)
        CollectPreorder(*r, all);
    std::vector<Ref<SceneObject>> refs;
    refs.reserve(all.size());
    for (SceneObject* o : all)
        refs.push_back(o->GetRef());
    return refs;
}

std::size_t Scene::ObjectCount() const
{
    std::vector<SceneObject*> all;
    for (const auto& r : m_Roots)
        CollectPreorder(*r, all);
    return all.size();
}

std::vector<SceneObject*> Scene::FindGameObjectsWithTag(std::string_view tag) const
{
    std::vector<SceneObject*> found;
    ForEachObject([&](SceneObject& o) {
        if (o.CompareTag(tag) && o.ActiveInHierarchy())
            found.push_back(&o);
    });
    return found;
}

SceneObject* Scene::FindWithTag(std::string_view tag) const
{
    auto all = FindGameObjectsWithTag(tag);
    return all.empty() ? nullptr : all.front();
}

SceneObject* Scene::Find(std::string_view path) const
{
    if (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    if (path.empty())
        return nullptr;
    std::size_t slash = path.find('/');
    if (slash == std::string_view::npos) {
        SceneObject* found = nullptr;
        ForEachObject([&](SceneObject& o) {
            if (!found && o.Name() == path && o.ActiveInHierarchy())
                found = &o;
        });
        return found;
    }
    std::string_view rootName = path.substr(0, slash);
    std::string_view rest = path.substr(slash + 1);
    for (const auto& root : m_Roots) {
        if (root->Name() != rootName)
            continue;
        SceneObject* o = root->FindChild(rest);
        if (o && o->ActiveInHierarchy())
            return o;
    }
    return nullptr;
}

// --- lifecycle -------------------------------------------------------------------------------

void Scene::Enlist(Component& c, RosterKind kind)
{
    Roster& r = m_Rosters[kind];
    c.m_Slots[kind] = r.Items.size();
    r.Items.push_back(&c);
}

void Scene::OnComponentAdded(Component& c)
{
    Enlist(c, k_All);
    if (c.OverridesUpdate())
        Enlist(c, k_Update);
    if (c.OverridesGui())
        Enlist(c, k_Gui);
    if (m_Suspended == 0)
        UpdateComponent(c);
}

void Scene::QueueStart(Component& c)
{
    if (c.m_StartQueued || c.m_Started)
        return;
    c.m_StartQueued = true;
    m_PendingStarts.push_back(RefTo(c));
}

void Scene::UpdateComponent(Component& c)
{
    if (c.m_Destroying || m_Suspended > 0)
        return;
    Ref<Component> alive = RefTo(c);
    SceneObject& o = *c.m_Object;
    if (!c.m_Awoken && o.ActiveInHierarchy()) {
        c.m_Awoken = true;
        Guarded(c, "Awake", [&] { c.Awake(); });
        if (!alive || c.m_Destroying)
            return;
    }
    bool shouldLive = c.m_Awoken && c.m_Enabled && o.ActiveInHierarchy();
    if (shouldLive && !c.m_Live) {
        c.m_Live = true;
        Guarded(c, "OnEnable", [&] { c.OnEnable(); });
        if (alive && c.m_Live && !c.m_Started)
            QueueStart(c);
    } else if (!shouldLive && c.m_Live) {
        c.m_Live = false;
        Guarded(c, "OnDisable", [&] { c.OnDisable(); });
    }
}

void Scene::UpdateActivation(SceneObject& root)
{
    if (m_Suspended > 0)
        return;
    std::vector<SceneObject*> objects;
    CollectPreorder(root, objects);
    std::vector<Ref<Component>> components;
    for (SceneObject* o : objects)
        for (const auto& c : o->m_Components)
            components.push_back(RefTo(*c));
    for (const auto& ref : components)
        if (Component* c = ref.Get())
            UpdateComponent(*c);
}

void Scene::RunPendingStarts()
{
    // Components enabled by a Start start in the same step; the bound only stops a Start that
    // keeps adding components forever.
    for (int round = 0; round < 64 && !m_PendingStarts.empty(); ++round) {
        std::vector<Ref<Component>> batch;
        batch.swap(m_PendingStarts);
        for (const auto& ref : batch) {
            Component* c = ref.Get();
            if (!c)
                continue;
            c->m_StartQueued = false;
            if (c->m_Live && !c->m_Started && !c->m_Destroying) {
                c->m_Started = true;
                Guarded(*c, "Start", [c] { c->Start(); });
            }
        }
    }
}

template <class F>
void Scene::Walk(RosterKind kind, F&& fn)
{
    ++m_WalkDepth;
    std::vector<Component*>& items = m_Rosters[kind].Items;
    const std::size_t count = items.size(); // later additions have not started yet
    for (std::size_t i = 0; i < count; ++i)
        if (Component* c = items[i]; c && c->m_Live)
            fn(*c);
    --m_WalkDepth;
}

void Scene::RunUpdates()
{
    Walk(k_Update, [](Component& c) {
        if (c.m_Started)
            Guarded(c, "Update", [&c] { c.Update(); });
    });
}

void Scene::RunGui()
{
    Walk(k_Gui, [](Component& c) { Guarded(c, "OnGUI", [&c] { c.OnGUI(); }); });
}

void Scene::BroadcastFocus(bool hasFocus)
{
    Walk(k_All, [hasFocus](Component& c) {
        Guarded(c, "OnApplicationFocus", [&c, hasFocus] { c.OnApplicationFocus(hasFocus); });
    });
}

void Scene::BroadcastQuit()
{
    Walk(k_All, [](Component& c) { Guarded(c, "OnApplicationQuit", [&c] { c.OnApplicationQuit(); }); });
}

// --- destruction -----------------------------------------------------------------------------

void Scene::Unlist(Component& c)
{
    bool crowded = false;
    for (int kind = 0; kind < 3; ++kind) {
        Roster& r = m_Rosters[kind];
        std::size_t slot = c.m_Slots[kind];
        if (slot < r.Items.size() && r.Items[slot] == &c) {
            r.Items[slot] = nullptr;
            ++r.Nulls;
        }
        crowded = crowded || (r.Nulls > 64 && r.Nulls * 2 > r.Items.size());
    }
    if (crowded)
        Compact();
}

void Scene::Compact()
{
    if (m_WalkDepth > 0)
        return;
    for (int kind = 0; kind < 3; ++kind) {
        Roster& r = m_Rosters[kind];
        if (r.Nulls == 0)
            continue;
        std::size_t out = 0;
        for (Component* c : r.Items)
            if (c) {
                c->m_Slots[kind] = out;
                r.Items[out++] = c;
            }
        r.Items.resize(out);
        r.Nulls = 0;
    }
}

void Scene::Destroy(SceneObject& object)
{
    if (object.m_DestroyPending || object.m_Destroying)
        return;
    object.m_DestroyPending = true;
    m_DestroyQueue.push_back(Ref<SceneEntity>(object.GetRef()));
}

void Scene::Destroy(Component& component)
{
    if (component.m_DestroyPending || component.m_Destroying)
        return;
    component.m_DestroyPending = true;
    m_DestroyQueue.push_back(Ref<SceneEntity>(RefTo(component)));
}

void Scene::DestroyImmediate(Component& c)
{
    if (c.m_Destroying)
        return;
    Ref<Component> alive = RefTo(c);
    c.m_Destroying = true;
    if (c.m_Live) {
        c.m_Live = false;
        Guarded(c, "OnDisable", [&] { c.OnDisable(); });
    }
    if (alive && c.m_Awoken)
        Guarded(c, "OnDestroy", [&] { c.OnDestroy(); });
    if (!alive) // its object was destroyed meanwhile, and the component with it
        return;
    Unlist(c);
    auto& list = c.m_Object->m_Components;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &c; });
    if (it != list.end())
        list.erase(it);
}

void Scene::DestroyImmediate(SceneObject& object)
{
    if (object.m_Destroying)
        return;
    if (&object.GetScene() != this) {
        object.GetScene().DestroyImmediate(object);
        return;
    }
    Ref<SceneObject> alive = object.GetRef();
    std::vector<SceneObject*> subtree;
    CollectPreorder(object, subtree);
    // From here on nothing can be added under these objects or moved out of them.
    for (SceneObject* o : subtree)
        o->m_Destroying = true;
    std::vector<Ref<Component>> components;
    for (SceneObject* o : subtree)
        for (const auto& c : o->m_Components)
            components.push_back(RefTo(*c));
    for (const auto& ref : components) {
        Component* c = ref.Get();
        if (c && c->m_Live && !c->m_Destroying) {
            c->m_Live = false;
            Guarded(*c, "OnDisable", [c] { c->OnDisable(); });
        }
    }
    for (const auto& ref : components) {
        Component* c = ref.Get();
        if (c && !c->m_Destroying) {
            c->m_Destroying = true;
            if (c->m_Awoken)
                Guarded(*c, "OnDestroy", [c] { c->OnDestroy(); });
        }
    }
    if (!alive)
        return;
    for (SceneObject* o : subtree)
        for (const auto& c : o->m_Components)
            Unlist(*c);
    std::unique_ptr<SceneObject> holder = Detach(object);
    holder.reset();
}

void Scene::FlushDestroyed()
{
    for (int round = 0; round < 64 && !m_DestroyQueue.empty(); ++round) {
        std::vector<Ref<SceneEntity>> batch;
        batch.swap(m_DestroyQueue);
        for (const auto& ref : batch) {
            SceneEntity* e = ref.Get();
            if (!e)
                continue;
            if (auto* o = dynamic_cast<SceneObject*>(e))
                DestroyImmediate(*o);
            else if (auto* c = dynamic_cast<Component*>(e))
                DestroyImmediate(*c);
        }
    }
    Compact();
}

// --- objects kept across scene loads ----------------------------------------------------------

namespace {

SceneObject& RootOf(SceneObject& object)
{
    SceneObject* root = &object;
    while (root->Parent())
        root = root->Parent();
    return *root;
}

} // namespace

void Scene::DontDestroyOnLoad(SceneObject& object)
{
    if (&object.GetScene() != this) {
        object.GetScene().DontDestroyOnLoad(object);
        return;
    }
    SceneObject& root = RootOf(object);
    if (root.m_Destroying) {
        Log::Error(fmt::format("Cannot keep \"{}\" across scene loads: it is being destroyed.", root.Path()));
        return;
    }
    std::erase_if(m_KeptOnLoad, [](const Ref<SceneObject>& r) { return !r; });
    if (!IsDontDestroyOnLoad(root))
        m_KeptOnLoad.push_back(root.GetRef());
}

void Scene::ClearDontDestroyOnLoad(SceneObject& object)
{
    if (&object.GetScene() != this) {
        object.GetScene().ClearDontDestroyOnLoad(object);
        return;
    }
    SceneObject* root = &RootOf(object);
    std::erase_if(m_KeptOnLoad, [root](const Ref<SceneObject>& r) { return !r || r.Get() == root; });
}

bool Scene::IsDontDestroyOnLoad(const SceneObject& object) const
{
    const SceneObject* root = &object;
    while (root->Parent())
        root = root->Parent();
    return std::any_of(m_KeptOnLoad.begin(), m_KeptOnLoad.end(),
                       [root](const Ref<SceneObject>& r) { return r.Get() == root; });
}

std::vector<SceneObject*> Scene::DontDestroyOnLoadRoots() const
{
    std::vector<SceneObject*> result;
    for (const auto& root : m_Roots)
        if (!root->m_Destroying && IsDontDestroyOnLoad(*root))
            result.push_back(root.get());
    return result;
}

bool Scene::MoveRootTo(SceneObject& root, Scene& target)
{
    if (&target == this && &root.GetScene() == this && !root.m_Parent)
        return true;
    auto refuse = [&](const char* why) {
        Log::Error(fmt::format("Cannot move \"{}\" to scene \"{}\": {}", root.Path(), target.Name(), why));
        return false;
    };
    if (&root.GetScene() != this || root.m_Parent)
        return refuse("it is not a root of the scene it is moved from.");
    if (root.m_Destroying)
        return refuse("it is being destroyed.");

    const bool kept = IsDontDestroyOnLoad(root);
    std::vector<SceneObject*> subtree;
    CollectPreorder(root, subtree);
    std::unique_ptr<SceneObject> holder = Detach(root);
    for (SceneObject* o : subtree) {
        o->m_Scene = &target;
        for (const auto& c : o->m_Components) {
            // Only into the rosters it was in: a component whose destruction has begun is in none.
            bool listed[3] = {false, false, false};
            for (int kind = 0; kind < 3; ++kind) {
                const Roster& r = m_Rosters[kind];
                listed[kind] = c->m_Slots[kind] < r.Items.size() && r.Items[c->m_Slots[kind]] == c.get();
            }
            Unlist(*c);
            for (int kind = 0; kind < 3; ++kind)
                if (listed[kind])
                    target.Enlist(*c, static_cast<RosterKind>(kind));
        }
    }
    target.Attach(std::move(holder), nullptr);

    // Starts and end-of-frame destructions still due for the moved objects now happen there.
    auto sceneOf = [](SceneEntity* e) -> Scene* {
        if (auto* o = dynamic_cast<SceneObject*>(e))
            return &o->GetScene();
        if (auto* c = dynamic_cast<Component*>(e))
            return &c->GetScene();
        return nullptr;
    };
    for (auto it = m_PendingStarts.begin(); it != m_PendingStarts.end();) {
        if (Component* c = it->Get(); c && &c->GetScene() == &target) {
            target.m_PendingStarts.push_back(std::move(*it));
            it = m_PendingStarts.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_DestroyQueue.begin(); it != m_DestroyQueue.end();) {
        if (SceneEntity* e = it->Get(); e && sceneOf(e) == &target) {
            target.m_DestroyQueue.push_back(std::move(*it));
            it = m_DestroyQueue.erase(it);
        } else {
            ++it;
        }
    }
    if (kept) {
        std::erase_if(m_KeptOnLoad, [&root](const Ref<SceneObject>& r) { return !r || r.Get() == &root; });
        target.DontDestroyOnLoad(root);
    }
    return true;
}

// --- hierarchy -------------------------------------------------------------------------------

std::unique_ptr<SceneObject> Scene::Detach(SceneObject& object)
{
    auto& list = object.m_Parent ? object.m_Parent->m_Children : m_Roots;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &object; });
    std::unique_ptr<SceneObject> holder = std::move(*it);
    list.erase(it);
    object.m_Parent = nullptr;
    return holder;
}

void Scene::Attach(std::unique_ptr<SceneObject> object, SceneObject* parent)
{
    object->m_Parent = parent;
    (parent ? parent->m_Children : m_Roots).push_back(std::move(object));
}

bool Scene::Reparent(SceneObject& object, SceneObject* parent, bool keepWorld)
{
    if (parent == object.m_Parent)
        return true;
    auto refuse = [&](const std::string& why) {
        Log::Error(fmt::format("Cannot move \"{}\" under \"{}\": {}", object.Path(),
                               parent ? parent->Path() : std::string("the scene root"), why));
        return false;
    };
    if (parent && &parent->GetScene() != this)
        return refuse("the new parent belongs to another scene.");
    if (object.m_Destroying)
        return refuse("the object is being destroyed.");
    if (parent && parent->m_Destroying)
        return refuse("the new parent is being destroyed; create the object elsewhere or wait for the end of the frame.");
    if (parent && parent->IsChildOf(object))
        return refuse("the new parent is the object itself or one of its descendants.");

    Transform& t = object.GetTransform();
    glm::vec3 position = t.Position();
    glm::quat rotation = t.Rotation();
    glm::vec3 scale = t.LossyScale();
    bool wasActive = object.ActiveInHierarchy();

    Attach(Detach(object), parent);

    if (keepWorld) {
        t.SetPosition(position);
        t.SetRotation(rotation);
        glm::vec3 parentScale = parent ? parent->GetTransform().LossyScale() : glm::vec3(1.0f);
        glm::vec3 local = t.LocalScale();
        for (int i = 0; i < 3; ++i)
            local[i] = parentScale[i] != 0.0f ? scale[i] / parentScale[i] : local[i];
        t.SetLocalScale(local);
    }
    if (wasActive != object.ActiveInHierarchy())
        UpdateActivation(object);
    return true;
}

// --- templates -------------------------------------------------------------------------------

void Scene::Report(std::vector<LoadError>& found, std::vector<LoadError>* errors)
{
    for (const LoadError& e : found)
        Log::Error(e.ToString());
    if (errors)
        errors->insert(errors->end(), found.begin(), found.end());
}

SceneObject& Scene::BuildNode(const TemplateNode& node, SceneObject* parent, const std::string& path,
                              LoadContext& context)
{
    SceneObject& o = CreateObject(node.Name, parent);
    o.m_Tag = node.Tag;
    o.m_ActiveSelf = node.Active;
    Transform& t = o.GetTransform();
    t.SetLocalPosition(node.Position);
    t.SetLocalRotation(node.Rotation);
    t.SetLocalScale(node.Scale);

    context.SetNode(path);
    if (!node.Components.is_array() && !node.Components.is_null())
        context.Error("\"components\" is not a list");
    if (node.Components.is_array()) {
        for (const auto& entry : node.Components) {
            context.SetField({});
            if (!entry.is_object()) {
                context.Error("a component entry is not an object");
                continue;
            }
            auto typeIt = entry.find("type");
            if (typeIt == entry.end() || !typeIt->is_string()) {
                context.Error("a component entry has no \"type\"");
                continue;
            }
            const std::string typeName = typeIt->get<std::string>();
            const ComponentType* type = m_Registry->Find(typeName);
            if (!type || !type->Create) {
                context.Error(fmt::format("unknown component type \"{}\"", typeName));
                continue;
            }
            std::unique_ptr<Component> made = type->Create();
            if (!made) {
                context.Error(fmt::format("component type \"{}\" could not be made", typeName));
                continue;
            }
            Component& c = o.AddComponent(std::move(made));
            for (const auto& [key, value] : entry.items()) {
                if (key == "type")
                    continue;
                context.SetField(key);
                if (key == "enabled") {
                    if (value.is_boolean())
                        c.m_Enabled = value.get<bool>();
                    else
                        context.Error("expected a boolean");
                    continue;
                }
                const FieldInfo* field = type->FindField(key);
                if (!field) {
                    context.SetField({});
                    context.Error(fmt::format("unknown field \"{}\" of component type \"{}\"", key, typeName));
                    continue;
                }
                if (std::string error = field->Read(c, value, context); !error.empty())
                    context.Error(error);
            }
            context.SetField({});
        }
    }
    for (const auto& builder : m_Registry->NodeBuilders())
        builder(o, node, context);
    for (const TemplateNode& child : node.Children)
        BuildNode(child, &o, path.empty() ? child.Name : path + "/" + child.Name, context);
    return o;
}

SceneObject& Scene::Instantiate(const Template& source, SceneObject* parent, std::vector<LoadError>* errors)
{
    LoadContext context(*m_Registry, source.Source, source.Assets);
    ++m_Suspended;
    SceneObject& root = BuildNode(source.Root, parent, source.Root.Name, context);
    context.SetRoots({&root}, true);
    context.ResolveAll();
    --m_Suspended;
    std::vector<LoadError> found = context.TakeErrors();
    if (source.ProblemsReportedFor != m_Registry)
        Report(found, errors);
    else if (errors)
        errors->insert(errors->end(), found.begin(), found.end());
    UpdateActivation(root);
    return root;
}

SceneObject& Scene::Instantiate(const Template& source, const glm::vec3& position, const glm::quat& rotation,
                                SceneObject* parent, std::vector<LoadError>* errors)
{
    LoadContext context(*m_Registry, source.Source, source.Assets);
    ++m_Suspended;
    SceneObject& root = BuildNode(source.Root, parent, source.Root.Name, context);
    root.GetTransform().SetPosition(position);
    root.GetTransform().SetRotation(rotation);
    context.SetRoots({&root}, true);
    context.ResolveAll();
    --m_Suspended;
    std::vector<LoadError> found = context.TakeErrors();
    if (source.ProblemsReportedFor != m_Registry)
        Report(found, errors);
    else if (errors)
        errors->insert(errors->end(), found.begin(), found.end());
    UpdateActivation(root);
    return root;
}

std::vector<LoadError> Scene::Check(const Template& source)
{
    LoadContext context(*m_Registry, source.Source, source.Assets);
    ++m_Suspended;
    SceneObject& root = BuildNode(source.Root, nullptr, source.Root.Name, context);
    context.SetRoots({&root}, true);
    context.ResolveAll();
    DestroyImmediate(root); // nothing has woken, so no step runs
    --m_Suspended;
    return context.TakeErrors();
}

std::vector<LoadError> Scene::LoadNodes(const std::vector<TemplateNode>& roots, const std::string& source,
                                        const std::shared_ptr<TemplateAssets>& assets)
{
    LoadContext context(*m_Registry, source, assets);
    ++m_Suspended;
    std::vector<SceneObject*> made;
    for (const TemplateNode& node : roots)
        made.push_back(&BuildNode(node, nullptr, node.Name, context));
    context.SetRoots(made, false);
    context.ResolveAll();
    --m_Suspended;
    std::vector<LoadError> found = context.TakeErrors();
    Report(found, nullptr);
    std::vector<Ref<SceneObject>> refs;
    for (SceneObject* o : made)
        refs.push_back(o->GetRef());
    for (const auto& ref : refs)
        if (SceneObject* o = ref.Get())
            UpdateActivation(*o);
    return found;
}

SceneObject& Scene::CloneNode(const SceneObject& original, SceneObject* parent, CloneContext& map,
                              std::vector<std::pair<const Component*, Component*>>& pairs,
                              std::vector<LoadError>& errors)
{
    SceneObject& o = CreateObject(original.Name(), parent);
    o.m_Tag = original.m_Tag;
    o.m_ActiveSelf = original.m_ActiveSelf;
    const Transform& from = original.GetTransform();
    o.GetTransform().SetLocalPosition(from.LocalPosition());
    o.GetTransform().SetLocalRotation(from.LocalRotation());
    o.GetTransform().SetLocalScale(from.LocalScale());
    map.Add(original, o);
    for (const auto& c : original.m_Components) {
        if (c->m_Destroying)
            continue;
        const ComponentType* type = m_Registry->TypeOf(*c);
        if (!type || !type->Create) {
            errors.push_back({"clone of " + original.Path(), original.Path(),
                              fmt::format("component {} is not registered and was not cloned", typeid(*c).name())});
            continue;
        }
        Component& copy = o.AddComponent(type->Create());
        copy.m_Enabled = c->m_Enabled;
        map.Add(*c, copy);
        pairs.emplace_back(c.get(), &copy);
    }
    for (const auto& child : original.m_Children)
        if (!child->m_Destroying)
            CloneNode(*child, &o, map, pairs, errors);
    return o;
}

SceneObject& Scene::Instantiate(const SceneObject& original, SceneObject* parent, std::vector<LoadError>* errors)
{
    CloneContext map;
    std::vector<std::pair<const Component*, Component*>> pairs;
    std::vector<LoadError> found;
    ++m_Suspended;
    // Built as a root and moved at the end, so that cloning into the original's own subtree
    // does not walk into the clone.
    SceneObject& root = CloneNode(original, nullptr, map, pairs, found);
    for (const auto& [from, to] : pairs)
        if (const ComponentType* type = m_Registry->TypeOf(*from))
            for (const FieldInfo& field : type->Fields)
                if (field.Copy)
                    field.Copy(*from, *to, map);
    if (parent) {
        Reparent(root, parent, false);
    } else {
        root.GetTransform().SetLocalPosition(original.GetTransform().Position());
        root.GetTransform().SetLocalRotation(original.GetTransform().Rotation());
        root.GetTransform().SetLocalScale(original.GetTransform().LossyScale());
    }
    --m_Suspended;
    Report(found, errors);
    UpdateActivation(root);
    return root;
}

// --- short forms -----------------------------------------------------------------------------

void Destroy(SceneObject& object)
{
    object.GetScene().Destroy(object);
}
void Destroy(Component& component)
{
    component.GetScene().Destroy(component);
}
void DestroyImmediate(SceneObject& object)
{
    object.GetScene().DestroyImmediate(object);
}
void DestroyImmediate(Component& component)
{
    component.GetScene().DestroyImmediate(component);
}
void DontDestroyOnLoad(SceneObject& object)
{
    object.GetScene().DontDestroyOnLoad(object);
}

} // namespace Platform
