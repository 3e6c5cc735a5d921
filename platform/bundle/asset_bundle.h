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

class AssetBundle {
public:
    // Null when the bytes are not a valid package; `reason` then says why.
    static std::shared_ptr<AssetBundle> LoadFromMemory(std::span<const std::uint8_t> bytes,
                                                       std::string* reason = nullptr);

    // The package's own name (its default scene's name); empty when it has none.
    const std::string& Name() const { return m_Name; }
    // The names of the assets, in the order of the default scene.
    std::vector<std::string> AssetNames() const;

    // Template of the asset `name`, or null when there is none or the package was unloaded.
    std::shared_ptr<const Template> LoadAsset(const std::string& name);
    // How many times LoadAsset found an asset (diagnostics: callers that cache templates).
    std::size_t AssetLoadCount() const;

    // Releases the package. With `unloadAllLoadedObjects` the meshes and materials go with it;
    // called off the main thread, that emptying is posted to the main thread, so that it never
    // races an Instantiate there, and it has run before any continuation posted after this call.
    void Unload(bool unloadAllLoadedObjects);
    // False once unloaded: the handle then stands for "a package that no longer exists".
    bool IsLoaded() const;

    // The shared meshes and materials (also reachable through every template).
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
    friend class AssetBundleLoader;

    std::string m_Name;
    std::vector<std::string> m_AssetOrder;
    std::map<std::string, std::shared_ptr<const Template>> m_Templates;
    std::shared_ptr<TemplateAssets> m_Assets = std::make_shared<TemplateAssets>();

    mutable std::mutex m_Mutex;
    bool m_Loaded = true;
    std::size_t m_LoadCount = 0;
};

} // namespace Platform
