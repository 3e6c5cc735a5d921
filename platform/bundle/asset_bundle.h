#pragma once

// A content package: a glTF 2.0 binary (.glb). The root nodes of its default scene are its named
// assets; LoadAsset gives a template of one root's subtree. Node extras carry what glTF has no
// word for: {"tag": "...", "active": false, "components": [{"type": "Layer", ...}, ...]}.
// The package's own name is the name of its default scene.
//
// Meshes and materials are shared by every template of the package (one TemplateAssets, indexed
// by the glTF mesh and material numbers). Unload(true) empties that shared set, so live clones
// keep their objects and read empty mesh and material references. Unload(false) keeps the set
// alive for what was already loaded (see RetainedAssetSets).
//
// Thread affinity: LoadFromMemory and Unload on any thread (the importer unloads on a worker);
// LoadAsset, Name and AssetNames on the main thread, or on the thread that loaded it before it is
// shared.

#include "platform/scene/load_context.h"
#include "platform/scene/template.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace Platform {

class ComponentRegistry;

// The name a package file gives an unnamed package: "models/Lamp.glb" gives "Lamp".
std::string PackageNameFromFile(const std::string& fileName);

class AssetBundle {
public:
    // Null when the bytes are not a valid package; `reason` then says why. `fileName` (a path or
    // a name) names a package whose default scene has no name: its file name without extension.
    // What the load allocates beyond the bytes themselves is bounded by their size (see
    // DecodeBudget); a package that would need more is refused, saying so.
    static std::shared_ptr<AssetBundle> LoadFromMemory(std::span<const std::uint8_t> bytes, std::string* reason = nullptr,
                                                       const std::string& fileName = {});

    // The package's own name (its default scene's name, or the file's); empty when it has none.
    const std::string& Name() const { return m_Name; }
    // The names of the assets (the root nodes), in the order of the default scene. The default
    // scene as a whole is one more asset, under the package's name, unless a root has that name.
    std::vector<std::string> AssetNames() const;

    // Template of the asset `name`, or null when there is none or the package was unloaded.
    // The first call checks the package's content against the registry scenes use (see
    // CheckContent), so that its problems are logged once, before anything is cloned.
    std::shared_ptr<const Template> LoadAsset(const std::string& name);
    // The same template without that check, for reading the model itself (its nodes, meshes and
    // bounds) before any scene's registry is set up: its problems are then reported by the load
    // that clones it, once.
    std::shared_ptr<const Template> PeekAsset(const std::string& name) const;

    // Checks every template once (the first call decides the registry; later calls return the
    // same list): unknown component types and fields, bad field values, references that resolve
    // to nothing. Each problem is logged once as an error, "<package>/<asset>: node "<path>":
    // field "<field>": <what>"; clones of a checked template report them to their caller's list
    // without logging them again. No component code runs.
    const std::vector<LoadError>& CheckContent(const ComponentRegistry& registry);
    // How many times LoadAsset found an asset (diagnostics: callers that cache templates).
    std::size_t AssetLoadCount() const;

    // Releases the package. With `unloadAllLoadedObjects` the meshes and materials go with it;
    // called off the main thread, that emptying is posted to the main thread, so that it never
    // races an Instantiate there, and it has run before any continuation posted after this call.
    void Unload(bool unloadAllLoadedObjects);
    // False once unloaded: the handle then stands for "a package that no longer exists".
    bool IsLoaded() const;

    // Bytes the load allocated beyond the package's own (decoded images, copied mesh data).
    std::uint64_t DecodedBytes() const { return m_DecodedBytes; }

    // The shared meshes, materials and textures (also reachable through every template).
    const std::shared_ptr<TemplateAssets>& Assets() const { return m_Assets; }

    // Asset sets of packages unloaded without their objects stay alive here, as an engine keeps
    // such objects until its unused assets are collected. Main thread.
    static std::size_t RetainedAssetSets();
    // Forgets them: a set that no template holds any more is freed, and clones that used it then
    // read empty references. Main thread.
    static void UnloadUnusedAssets();

    AssetBundle(const AssetBundle&) = delete;
    AssetBundle& operator=(const AssetBundle&) = delete;

private:
    AssetBundle() = default;

    std::string m_Name;
    std::vector<std::string> m_AssetOrder;
    std::map<std::string, std::shared_ptr<Template>> m_Templates;
    std::shared_ptr<TemplateAssets> m_Assets = std::make_shared<TemplateAssets>();

    mutable std::mutex m_Mutex;
    bool m_Loaded = true;
    std::size_t m_LoadCount = 0;
    std::uint64_t m_DecodedBytes = 0;

    std::once_flag m_Checked;
    std::vector<LoadError> m_Problems;
};

} // namespace Platform
