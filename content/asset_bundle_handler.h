#pragma once

#include "content/asset_bundle_info.h"
#include "content/i_asset_bundle_importer.h"
#include "platform/async/task.h"
#include "platform/bundle/asset_bundle.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"
#include "platform/scene/template.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <memory>
#include <optional>
#include <string>

namespace Orvanto::AR {

// Owns the presentation content: the loaded package, the template taken from it and the clone
// that stands in the scene. Placed once by the author on the object that is to be the parent of
// every clone ("AssetBundleRoot"). The end of every load is announced by AssetBundleLoaded.
//
// A load starts a clear of what is held and finishes that clear before it stores the new
// package, so the clear never drops what the same load stored; a clear that finishes after
// another load stored a new package leaves that package alone, and a load that yields nothing
// leaves alone what another load stored.
//
// Thread affinity: main thread only; the asynchronous operations resume on the main thread.
class AssetBundleHandler : public Platform::Component {
public:
    AssetBundleHandler();
    explicit AssetBundleHandler(std::unique_ptr<IAssetBundleImporter> importer);

    // The handler, or null with an error logged when the scene has none.
    static AssetBundleHandler* Instance();

    void Start() override;

    // Fire and forget: clears what is held and loads the package that `data` describes.
    void LoadAssetBundle(Orvanto::XR::AssetBundleInfo data);
    // The same as a task, for callers that wait (tests, tools). Never fails.
    Platform::Task<void> LoadAssetBundleAsync(Orvanto::XR::AssetBundleInfo data);

    // Clones the presentation at a world pose under this handler's object; null when no package
    // is held or the package has no asset of the descriptor's name.
    Platform::SceneObject* InstantiateAssetBundle(glm::vec3 position, glm::quat rotation);
    void UpdateInstantiatedBundlePositionAndRotation(glm::vec3 position, glm::quat rotation);
    Platform::SceneObject* GetPresentationObject() const { return m_InstantiatedBundle.Get(); }
    glm::vec3 GetAssetBundleInstancedPosition() const { return m_InstanceOriginalPosition; }
    // The descriptor's AssetVersion; 0 when no descriptor is held.
    int GetAssetBundleVersion() const;
    // The package's own name; empty when no package is held.
    std::string GetAssetBundleName() const;
    void DestroyAssetBundleInstance();

    // Fire and forget: unloads the held package and forgets package, template and descriptor.
    // The clone stays where it is.
    void ClearAssetBundle();
    // The same as a task. Never fails: an unload failure is logged and the references kept.
    Platform::Task<void> ClearAssetBundleAsync();

    const std::optional<Orvanto::XR::AssetBundleInfo>& LoadedAssetBundleInfo() const { return m_LoadedAssetBundleInfo; }

    // Inspection for tests and diagnostics.
    const std::shared_ptr<Platform::AssetBundle>& LoadedAssetBundle() const { return m_LoadedAssetBundlePrefab; }
    const std::shared_ptr<const Platform::Template>& LoadedTemplate() const { return m_LoadedAssetBundleGameObject; }
    IAssetBundleImporter& Importer() const { return *m_AssetBundleImporter; }

private:
    bool HoldsPackage() const;

    static Platform::Ref<AssetBundleHandler> m_Instance;

    std::shared_ptr<Platform::AssetBundle> m_LoadedAssetBundlePrefab;
    std::shared_ptr<const Platform::Template> m_LoadedAssetBundleGameObject;
    Platform::Ref<Platform::SceneObject> m_InstantiatedBundle;
    std::unique_ptr<IAssetBundleImporter> m_AssetBundleImporter;
    glm::vec3 m_InstanceOriginalPosition{0.0f};
    std::optional<Orvanto::XR::AssetBundleInfo> m_LoadedAssetBundleInfo;
};

} // namespace Orvanto::AR
