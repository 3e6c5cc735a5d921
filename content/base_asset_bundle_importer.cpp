/*
 * Fetches a content package through a file URL and returns either the package itself or one named
 * template from it. Both import methods load through the virtual LoadAssetBundleAsync, so an
 * override changes where both get their package, and both turn a null package into a logged error
 * and a null result. Releasing a package is handed to a worker.
 */
#include "content/base_asset_bundle_importer.h"

#include "platform/app/application.h"
#include "platform/app/file_url.h"
#include "platform/async/run_on_worker.h"
#include "platform/log/log.h"
#include "platform/web/download_handler.h"
#include "platform/web/web_request.h"
#include "platform/web/web_response.h"

std::string BaseAssetBundleImporter::ToFileUrl(const std::string& path) { return Platform::FileUrl(path); }

Platform::Task<std::shared_ptr<Platform::AssetBundle>> BaseAssetBundleImporter::LoadAssetBundleAsync(std::string path) {
    // The request is a local of the coroutine, so it survives the suspension and GetContent can
    // still read it.
    Platform::WebRequest request = Platform::WebRequest::GetAssetBundle(ToFileUrl(path), 0);
    co_await request.SendWebRequest();
    // Null when the bytes are not a package; throws with the request's error text when nothing
    // could be fetched.
    co_return Platform::DownloadHandlerAssetBundle::GetContent(request);
}

Platform::Task<std::shared_ptr<Platform::AssetBundle>>
BaseAssetBundleImporter::ImportAssetBundleOnlyAsync(std::string path, std::string assetBundleName) {
    (void)assetBundleName;
    std::shared_ptr<Platform::AssetBundle> bundle = co_await LoadAssetBundleAsync(std::move(path));
    if (!bundle) {
        Platform::Log::Error("Failed to load AssetBundle!");
        co_return nullptr;
    }
    co_return bundle;
}

Platform::Task<std::shared_ptr<const Platform::Template>>
BaseAssetBundleImporter::ImportAssetBundleAsync(std::string path, std::string assetBundleName) {
    std::shared_ptr<Platform::AssetBundle> bundle = co_await LoadAssetBundleAsync(std::move(path));
    // This test must come before LoadAsset, which would be called through null. A failed fetch
    // throws out of the co_await above and never gets here.
    if (!bundle) {
        Platform::Log::Error("Failed to load AssetBundle!");
        co_return nullptr;
    }
    // The package stays loaded: the template's meshes and materials live in it.
    co_return bundle->LoadAsset(assetBundleName);
}

Platform::Task<void> BaseAssetBundleImporter::UnloadAssetBundle(std::shared_ptr<Platform::AssetBundle> bundle) {
    if (!bundle) co_return;
    // The lambda below holds its own shared_ptr, so the package lives at least until Unload has
    // run.
    const bool unloadAllLoadedObjects = Platform::Application::GetPlatform() != Platform::RuntimePlatform::Android;
    // A named local: GCC 12 and co_await temporaries (platform/async/run_on_worker.h).
    auto unload = [bundle, unloadAllLoadedObjects] { bundle->Unload(unloadAllLoadedObjects); };
    co_await Platform::RunOnWorker(std::move(unload));
}
