/*
 * Builds object hierarchies from templates and scene nodes, and clones live ones. The tree is
 * created while m_Suspended is raised, references are settled once all its objects exist, and only
 * after the count drops again are problems reported and UpdateActivation called. A LoadContext
 * carries the node path and the errors for templates, while a CloneContext maps originals to their
 * copies. Check shares the build but destroys the result and returns the errors instead of
 * activating anything.
 */
#include "platform/scene/scene.h"

#include "platform/log/log.h"
#include "platform/log/quote_for_message.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/scene_internal.h"
#include "platform/scene/scope_count.h"

#include <fmt/format.h>

#include <exception>
#include <memory>

namespace Platform {

using SceneDetail::CollectPreorder;
using SceneDetail::Guarded;
using SceneDetail::RootOf;

// Building hierarchies from templates and scene files, and cloning live objects.

void Scene::Report(std::vector<LoadError>& found, std::vector<LoadError>* errors) {
    // Appends to the caller's list without clearing it, so one list can collect the problems of
    // several calls.
    for (const LoadError& e : found) Log::Error(e.ToString());
    if (errors) errors->insert(errors->end(), found.begin(), found.end());
}

// Creates the object, its components and then its children, depth-first. Callers keep m_Suspended
// raised around it, so that no component wakes in a half-built tree. A faulty component entry is
// reported and skipped with continue, which keeps EnterNode and LeaveNode paired and the paths of
// later nodes right.
SceneObject& Scene::BuildNode(const TemplateNode& node, SceneObject* parent, LoadContext& context) {
    SceneObject& o = CreateObject(node.Name, parent);
    o.m_Tag = node.Tag;
    // Only the flag is stored; the callers run UpdateActivation when the whole tree is ready.
    o.m_ActiveSelf = node.Active;
    Transform& t = o.GetTransform();
    t.SetLocalPosition(node.Position);
    t.SetLocalRotation(node.Rotation);
    t.SetLocalScale(node.Scale);

    context.EnterNode(node.Name);
    // Null counts as having no components and is no error.
    if (!node.Components.is_array() && !node.Components.is_null()) context.Error("\"components\" is not a list");
    if (node.Components.is_array()) {
        for (const auto& entry : node.Components) {
            // Clears the field name left by the previous entry, so that errors about the entry
            // itself do not name a field.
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
            // A type registered without a Create function cannot be built from data and is
            // reported like an unknown one.
            if (!type || !type->Create) {
                context.Error(fmt::format("unknown component type \"{}\"", CutForMessage(typeName)));
                continue;
            }
            std::unique_ptr<Component> made;
            // Making a component can run code that throws. Catching it here costs that one
            // component, and the rest of the tree still loads.
            try {
                made = type->Create();
            } catch (const std::exception& e) {
                context.Error(fmt::format("component type \"{}\" could not be made: {}", CutForMessage(typeName), e.what()));
                continue;
            } catch (...) {
                context.Error(fmt::format("component type \"{}\" could not be made", CutForMessage(typeName)));
                continue;
            }
            if (!made) {
                context.Error(fmt::format("component type \"{}\" could not be made", CutForMessage(typeName)));
                continue;
            }
            // Added before its fields are read, so a bad field leaves the component in place with
            // its other fields still applied.
            Component& c = o.AddComponent(std::move(made));
            for (const auto& [key, value] : entry.items()) {
                // "type" and "enabled" are handled before the field lookup, so a registered field
                // with either name would not be reached.
                if (key == "type") continue;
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
                    // The message names the key itself, so the field is cleared first.
                    context.SetField({});
                    context.Error(fmt::format("unknown field \"{}\" of component type \"{}\"", CutForMessage(key),
                                              CutForMessage(typeName)));
                    continue;
                }
                // A field may refer to an object that is built later, which is why the callers run
                // ResolveAll only after the whole tree.
                if (std::string error = field->Read(c, value, context); !error.empty()) context.Error(error);
            }
            context.SetField({});
        }
    }
    // Builders see the node's finished components but none of its template children, which are
    // built next.
    for (const auto& builder : m_Registry->NodeBuilders()) builder(o, node, context);
    for (const TemplateNode& child : node.Children) BuildNode(child, &o, context);
    context.LeaveNode();
    return o;
}

namespace {

// Where the references of a template's components start.
SceneObject& ReferenceRoot(const Template& source, SceneObject& root) {
    // With the flag set and exactly one child, references start at that child; with no child or
    // several, they start at the root itself.
    return source.ReferencesFromChild && root.ChildCount() == 1 ? *root.GetChild(0) : root;
}

} // namespace

// A world pose given to Instantiate.
struct Scene::Placement {
    glm::vec3 Position;
    glm::quat Rotation;
};

SceneObject& Scene::InstantiateTemplate(const Template& source, SceneObject* parent, const Placement* placement,
                                        std::vector<LoadError>* errors) {
    LoadContext context(*m_Registry, source.Source, source.Assets);
    SceneObject* root = nullptr;
    {
        // The inner block ends the suspension before UpdateActivation, as lifecycle calls wait
        // while the count is raised.
        ScopeCount suspended(m_Suspended);
        root = &BuildNode(source.Root, parent, context);
        // These setters take world values, so the pose holds under a moved parent too. It replaces
        // the template's position and rotation but keeps its scale.
        if (placement) {
            root->GetTransform().SetPosition(placement->Position);
            root->GetTransform().SetRotation(placement->Rotation);
        }
        context.SetRoots({&ReferenceRoot(source, *root)}, true);
        context.ResolveAll();
    }
    std::vector<LoadError> found = context.TakeErrors();
    // A package's templates were checked, and their problems logged, once when it was loaded.
    if (source.ProblemsReportedFor != m_Registry)
        Report(found, errors);
    else if (errors)
        errors->insert(errors->end(), found.begin(), found.end());
    // Comes after the errors are taken and reported, because Awake may run any code, even destroy
    // the root.
    UpdateActivation(*root);
    return *root;
}

SceneObject& Scene::Instantiate(const Template& source, SceneObject* parent, std::vector<LoadError>* errors) {
    return InstantiateTemplate(source, parent, nullptr, errors);
}

SceneObject& Scene::Instantiate(const Template& source, const glm::vec3& position, const glm::quat& rotation, SceneObject* parent,
                                std::vector<LoadError>* errors) {
    const Placement placement{position, rotation};
    return InstantiateTemplate(source, parent, &placement, errors);
}

std::vector<LoadError> Scene::Check(const Template& source) {
    LoadContext context(*m_Registry, source.Source, source.Assets);
    // Lasts to the end of the function, so the components stay asleep through the build and the
    // destruction. Report is not called, which keeps the problems out of the log.
    ScopeCount suspended(m_Suspended);
    SceneObject& root = BuildNode(source.Root, nullptr, context);
    context.SetRoots({&ReferenceRoot(source, root)}, true);
    context.ResolveAll();
    DestroyImmediate(root); // nothing has woken, so no step runs
    return context.TakeErrors();
}

std::vector<LoadError> Scene::LoadNodes(const std::vector<TemplateNode>& roots, const std::string& source,
                                        const std::shared_ptr<TemplateAssets>& assets) {
    LoadContext context(*m_Registry, source, assets);
    std::vector<SceneObject*> made;
    {
        ScopeCount suspended(m_Suspended);
        // All roots are built before any reference is resolved, so a node may refer to a root
        // later in the list.
        for (const TemplateNode& node : roots) made.push_back(&BuildNode(node, nullptr, context));
        context.SetRoots(made, false);
        context.ResolveAll();
    }
    std::vector<LoadError> found = context.TakeErrors();
    Report(found, nullptr);
    // Waking one root may destroy another, so Refs are taken for all of them before the first
    // activation; a raw pointer could dangle.
    std::vector<Ref<SceneObject>> refs;
    for (SceneObject* o : made) refs.push_back(o->GetRef());
    for (const auto& ref : refs)
        if (SceneObject* o = ref.Get()) UpdateActivation(*o);
    return found;
}

// Copies the structure only: object state, components and children. Registered fields wait in
// pairs until Instantiate has the whole clone, since a field may point at an object cloned later.
// Components and children already being destroyed are left out.
SceneObject& Scene::CloneNode(const SceneObject& original, SceneObject* parent, CloneContext& map,
                              std::vector<std::pair<const Component*, Component*>>& pairs, std::vector<LoadError>& errors) {
    SceneObject& o = CreateObject(original.Name(), parent);
    o.m_Tag = original.m_Tag;
    o.m_ActiveSelf = original.m_ActiveSelf;
    const Transform& from = original.GetTransform();
    o.GetTransform().SetLocalPosition(from.LocalPosition());
    o.GetTransform().SetLocalRotation(from.LocalRotation());
    o.GetTransform().SetLocalScale(from.LocalScale());
    // Records original and copy, so that references into the original tree can be turned into
    // references into the clone.
    map.Add(original, o);
    for (const auto& c : original.m_Components) {
        if (c->m_Destroying) continue;
        const Component& component = *c;
        // Looked up from the live component, as there is no type name to go by here. An
        // unregistered one is reported and the clone goes on without it.
        const ComponentType* type = m_Registry->TypeOf(component);
        if (!type || !type->Create) {
            errors.push_back({"clone of " + original.Path(), original.Path(),
                              fmt::format("component {} is not registered and was not cloned", typeid(component).name())});
            continue;
        }
        std::unique_ptr<Component> made;
        try {
            made = type->Create();
        } catch (const std::exception& e) {
            errors.push_back({"clone of " + original.Path(), original.Path(),
                              fmt::format("component {} could not be made: {}", type->Name, e.what())});
            continue;
        }
        Component& copy = o.AddComponent(std::move(made));
        copy.m_Enabled = c->m_Enabled;
        map.Add(*c, copy);
        pairs.emplace_back(c.get(), &copy);
    }
    for (const SceneObject* child : original.m_Children)
        if (!child->m_Destroying) CloneNode(*child, &o, map, pairs, errors);
    return o;
}

SceneObject& Scene::Instantiate(const SceneObject& original, SceneObject* parent, std::vector<LoadError>* errors) {
    CloneContext map;
    std::vector<std::pair<const Component*, Component*>> pairs;
    std::vector<LoadError> found;
    SceneObject* root = nullptr;
    {
        ScopeCount suspended(m_Suspended);
        // Built as a root and moved at the end, so that cloning into the original's own subtree
        // does not walk into the clone.
        root = &CloneNode(original, nullptr, map, pairs, found);
        // Runs once map is complete. A field without a Copy function keeps the value that Create
        // gave it.
        for (const auto& [from, to] : pairs)
            if (const ComponentType* type = m_Registry->TypeOf(*from))
                for (const FieldInfo& field : type->Fields)
                    if (field.Copy) field.Copy(*from, *to, map);
        // Passing false keeps the local transform that CloneNode copied. If Reparent refuses the
        // parent, the clone stays a root.
        if (parent) {
            Reparent(*root, parent, false);
        } else {
            // A root's local values are its world values. An original at x 1 under an unrotated,
            // unscaled parent at x 5 gets a clone at x 6.
            root->GetTransform().SetLocalPosition(original.GetTransform().Position());
            root->GetTransform().SetLocalRotation(original.GetTransform().Rotation());
            root->GetTransform().SetLocalScale(original.GetTransform().LossyScale());
        }
    }
    Report(found, errors);
    // Reparent ran while lifecycle calls were suspended, so the clone wakes here, under its final
    // parent and with its fields copied.
    UpdateActivation(*root);
    return *root;
}

} // namespace Platform
