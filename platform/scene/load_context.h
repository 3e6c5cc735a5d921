#pragma once

// What a loader (template instantiation, scene file) needs while it reads component fields:
// where it is (file, node path, field) for error messages, the collected errors, and references
// by node path that are resolved once the whole hierarchy exists. Main thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Platform {

class ComponentRegistry;
class SceneEntity;
class SceneObject;
struct TemplateAssets;

struct LoadError {
    std::string File;     // template source or scene file
    std::string NodePath; // names from the root of the loaded data, '/'-separated
    std::string Message;
    // "file: node "A/B": message"
    std::string ToString() const;
};

class LoadContext {
public:
    using Resolver = std::function<void(SceneObject& target, LoadContext& context)>;

    LoadContext(const ComponentRegistry& registry, std::string file, std::shared_ptr<TemplateAssets> assets = nullptr);

    const ComponentRegistry& Registry() const { return *m_Registry; }
    const std::string& File() const { return m_File; }
    // The current node's path as messages give it (long names cut, see PathForMessage).
    std::string NodePath() const;
    const std::string& Field() const { return m_Field; }
    const std::shared_ptr<TemplateAssets>& Assets() const { return m_Assets; }

    // Records an error at the current node (and field, when one is being read).
    void Error(std::string message);
    // Resolves `path` (node names relative to the root of the loaded data; "" is the root of a
    // template) after the hierarchy is built and calls `resolver` with the object found; an
    // unknown path is recorded as an error at the current node and field.
    void ResolveLater(std::string path, Resolver resolver);

    const std::vector<LoadError>& Errors() const { return m_Errors; }
    std::vector<LoadError> TakeErrors() { return std::move(m_Errors); }

    // Used by the loaders.
    // The node being read: its name goes below the current node's until LeaveNode. Names are
    // kept as views (of the loaded data, which outlives the load), and a path is spelled out
    // only for a message, so deep hierarchies of long names cost nothing until something fails.
    void EnterNode(std::string_view name) { m_Nodes.push_back(name); }
    void LeaveNode() { m_Nodes.pop_back(); }
    void SetField(std::string field) { m_Field = std::move(field); }
    // Template mode: one root; "" names it and other paths start below it. Scene mode: several
    // roots; a path starts with a root's name.
    void SetRoots(std::vector<SceneObject*> roots, bool singleRoot);
    SceneObject* FindPath(std::string_view path) const;
    void ResolveAll();

private:
    struct Pending {
        std::string Path;
        std::string NodePath;
        std::string Field;
        Resolver Resolve;
    };
    const ComponentRegistry* m_Registry;
    std::string m_File;
    std::shared_ptr<TemplateAssets> m_Assets;
    std::vector<std::string_view> m_Nodes;
    const std::string* m_ResolvingNode = nullptr; // the node path of the reference being resolved
    std::string m_Field;
    std::vector<LoadError> m_Errors;
    std::vector<Pending> m_Pending;
    std::vector<SceneObject*> m_Roots;
    bool m_SingleRoot = true;
};

// Maps the entities of an original hierarchy to their copies while an object is cloned; an
// entity outside the original maps to itself.
class CloneContext {
public:
    void Add(const SceneEntity& original, SceneEntity& copy) { m_Map[&original] = &copy; }
    SceneEntity* Map(SceneEntity* original) const {
        auto it = m_Map.find(original);
        return it == m_Map.end() ? original : it->second;
    }

private:
    std::unordered_map<const SceneEntity*, SceneEntity*> m_Map;
};

} // namespace Platform
