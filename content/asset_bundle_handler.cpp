/*
 * Keeps at most one content package for the scene and places clones of its presentation under this
 * handler's object. A load starts clearing the held package, imports the new one, stores it with
 * its descriptor, and announces the outcome through AssetBundleLoaded. Instantiation then looks up
 * a template in the stored package, and later moves and removal act on the last clone made. Load
 * and clear are coroutines that can overlap, so each rechecks the shared fields or its own
 * lifetime after waiting.
 */
#include "content/asset_bundle_handler.h"

#include "content/base_asset_bundle_importer.h"
#include "core/event_definition.h"
#include "core/event_manager.h"
#include "core/scene_instance.h"
#include "platform/async/fire_and_forget.h"
#include "platform/log/log.h"
#include "platform/log/quote_for_message.h"
#include "platform/scene/runtime.h"
#include "platform/scene/scene.h"

#include <fmt/format.h>

#include <exception>

namespace Orvanto::AR {

Platform::Ref<AssetBundleHandler> AssetBundleHandler::m_Instance;

AssetBundleHandler::AssetBundleHandler() : AssetBundleHandler(std::make_unique<BaseAssetBundleImporter>()) {}

AssetBundleHandler::AssetBundleHandler(std::unique_ptr<IAssetBundleImporter> importer)
    : m_AssetBundleImporter(std::move(importer)) {}

AssetBundleHandler* AssetBundleHandler::Instance() { return FindSceneInstance(m_Instance, "AssetBundleHandler"); }

// The last handler to start replaces any earlier one in m_Instance.
void AssetBundleHandler::Start() { m_Instance = GetRef<AssetBundleHandler>(); }

// A stored pointer is not enough: a bundle that has been unloaded but is still referenced counts
// as no package.
bool AssetBundleHandler::HoldsPackage() const { return m_LoadedAssetBundlePrefab && m_LoadedAssetBundlePrefab->IsLoaded(); }

void AssetBundleHandler::LoadAssetBundle(Orvanto::XR::AssetBundleInfo data) {
    Platform::FireAndForget(LoadAssetBundleAsync(std::move(data)), "AssetBundleHandler.LoadAssetBundle");
}

Platform::Task<void> AssetBundleHandler::LoadAssetBundleAsync(Orvanto::XR::AssetBundleInfo data) {
    // Its first steps run inside this call, so its message comes first.
    Platform::Task<void> clear = ClearAssetBundleAsync();
    const std::string name = data.AssetBundleName.Text();
    const std::string path = data.FilePath.Text();
    Platform::Log::Info("Loading asset bundle from path: " + path);

    // The component may be destroyed while the coroutine is suspended, so this reference is tested
    // before any member is touched again.
    Platform::Ref<AssetBundleHandler> self = GetRef<AssetBundleHandler>();
    std::shared_ptr<Platform::AssetBundle> bundle;
    std::exception_ptr failure;
    try {
        bundle = co_await m_AssetBundleImporter->ImportAssetBundleOnlyAsync(path, name);
    } catch (...) {
        // Only saved here, because co_await is not allowed inside a catch block and the clear must
        // be awaited after a failed import too.
        failure = std::current_exception();
    }
    // The clear must be over before anything is stored, or its last step would drop it.
    co_await clear;
    if (!self) co_return;

    if (bundle) {
        m_LoadedAssetBundleInfo = data;
        m_LoadedAssetBundlePrefab = std::move(bundle);
        // A template of an earlier package must never be cloned for this one.
        m_LoadedAssetBundleGameObject.reset();
        EventManager::TriggerEvent(EventDefinition::AssetBundleLoaded, EventParam{});
        co_return;
    }
    if (failure) {
        // The package could not be fetched at all: a load that yielded nothing, so that the
        // viewer leaves the loading panel.
        Platform::Log::Error(fmt::format("<color=red>AssetBundle (name: {0}, path: {1}) could not be loaded: {2}</color>",
                                         Platform::QuoteForMessage(name), Platform::QuoteForMessage(path),
                                         Platform::QuoteForMessage(Platform::DescribeException(failure))));
    } else {
        Platform::Log::Error(fmt::format("<color=red>AssetBundle (name: {0}, path: {1}) is empty.</color>",
                                         Platform::QuoteForMessage(name), Platform::QuoteForMessage(path)));
    }
    // This load stored nothing, so it drops nothing: a package another load stored meanwhile stays.
    EventManager::TriggerEvent(EventDefinition::AssetBundleLoaded, EventParam{.Error = true});
}

void AssetBundleHandler::ClearAssetBundle() {
    Platform::FireAndForget(ClearAssetBundleAsync(), "AssetBundleHandler.ClearAssetBundle");
}

// Does nothing beyond the log message when no package is held, so repeated calls are harmless.
Platform::Task<void> AssetBundleHandler::ClearAssetBundleAsync() {
    Platform::Log::Info("Clearing asset bundle and AssetBundleRoot children");
    if (!HoldsPackage()) co_return;
    // This copy keeps the bundle alive during the unload and later tells whether the field still
    // holds the same package.
    std::shared_ptr<Platform::AssetBundle> bundle = m_LoadedAssetBundlePrefab;
    Platform::Ref<AssetBundleHandler> self = GetRef<AssetBundleHandler>();
    try {
        co_await m_AssetBundleImporter->UnloadAssetBundle(bundle);
    } catch (...) {
        Platform::Log::Error(
            "<color=red>Unloading asset bundle failed: " + Platform::DescribeException(std::current_exception()) + "</color>");
        // After a failed unload the package, its template and its descriptor all stay stored.
        co_return;
    }
    // A load that finished meanwhile stored another package; that one stays.
    if (!self || m_LoadedAssetBundlePrefab != bundle) co_return;
    // The three go together, since the template and the descriptor describe this package only.
    m_LoadedAssetBundlePrefab.reset();
    m_LoadedAssetBundleGameObject.reset();
    m_LoadedAssetBundleInfo.reset();
}

// Returns null when no package is held or the named asset is absent; only the first case raises
// UIAssetBundleIsNull.
Platform::SceneObject* AssetBundleHandler::InstantiateAssetBundle(glm::vec3 position, glm::quat rotation) {
    if (!HoldsPackage()) {
        EventManager::TriggerEvent(EventDefinition::UIAssetBundleIsNull, EventParam{});
        Platform::Log::Error("<color=red>Can't instantiate asset bundle. Loaded asset bundle is null</color>");
        return nullptr;
    }
    // The template is looked up on the first placement and reused for later clones until a load or
    // clear resets it.
    if (!m_LoadedAssetBundleGameObject) {
        const std::string name = m_LoadedAssetBundleInfo ? m_LoadedAssetBundleInfo->AssetBundleName.Text() : std::string();
        m_LoadedAssetBundleGameObject = m_LoadedAssetBundlePrefab->LoadAsset(name);
        if (!m_LoadedAssetBundleGameObject) {
            // The package lacks the presentation the descriptor names: report it and place nothing.
            Platform::Log::Error(
                fmt::format("<color=red>Can't instantiate asset bundle. The package {0} holds no asset named {1}</color>",
                            m_LoadedAssetBundlePrefab->Name(), name));
            return nullptr;
        }
    }
    Platform::SceneObject& clone = GetScene().Instantiate(*m_LoadedAssetBundleGameObject);
    // Only one clone is tracked: after a second placement, moving and destroying act on the newer
    // one.
    m_InstantiatedBundle = clone.GetRef();
    clone.SetParent(&GameObject(), true);
    clone.GetTransform().SetPosition(position);
    clone.GetTransform().SetRotation(rotation);
    // Records where the clone was first placed; later pose updates leave it unchanged.
    m_InstanceOriginalPosition = position;
    return &clone;
}

void AssetBundleHandler::UpdateInstantiatedBundlePositionAndRotation(glm::vec3 position, glm::quat rotation) {
    Platform::SceneObject* clone = m_InstantiatedBundle.Get();
    if (!clone) return;
    clone->GetTransform().SetPosition(position);
    clone->GetTransform().SetRotation(rotation);
}

// Comes from the descriptor given to the load, with 0 when none is stored.
int AssetBundleHandler::GetAssetBundleVersion() const {
    return m_LoadedAssetBundleInfo ? m_LoadedAssetBundleInfo->AssetVersion : 0;
}

// This is the package's own name, whereas instantiation looks up the asset by the descriptor's
// name.
std::string AssetBundleHandler::GetAssetBundleName() const {
    return HoldsPackage() ? m_LoadedAssetBundlePrefab->Name() : std::string();
}

// The package and template stay stored, so another clone can be placed without loading again.
void AssetBundleHandler::DestroyAssetBundleInstance() {
    Platform::SceneObject* clone = m_InstantiatedBundle.Get();
    if (!clone) return;
    GetScene().Destroy(*clone);
    m_InstantiatedBundle.Reset();
}

} // namespace Orvanto::AR
