#pragma once

#include "content/i_asset_bundle_importer.h"

// Loads packages from "file://" URLs through the URL request service.
//
// Outcomes of a load: a package; nothing, when the fetched bytes are not a package (logged as
// "Failed to load AssetBundle!"); or a failure carrying the request's error text, when the file
// cannot be fetched at all (nothing is logged here; the awaiting caller gets the failure).
//
// Thread affinity: main thread; the unload runs on a worker and the task resumes on the main
// thread. Stateless, so concurrent imports do not interfere.
class BaseAssetBundleImporter : public IAssetBundleImporter {
public:
    BaseAssetBundleImporter() = default;

    Platform::Task<std::shared_ptr<const Platform::Template>> ImportAssetBundleAsync(std::string path,
                                                                                     std::string assetBundleName) override;
    Platform::Task<std::shared_ptr<Platform::AssetBundle>> ImportAssetBundleOnlyAsync(std::string path,
                                                                                      std::string assetBundleName) override;
    // Android keeps what was already loaded from the package; every other platform unloads it too.
    Platform::Task<void> UnloadAssetBundle(std::shared_ptr<Platform::AssetBundle> bundle) override;

    // The "file://" URL of the path (three slashes for an absolute path), with every byte that
    // cannot stand raw in a URL path escaped, so the request reaches exactly that file.
    static std::string ToFileUrl(const std::string& path);

protected:
    // The one loading step; a derived importer may fetch packages another way.
    virtual Platform::Task<std::shared_ptr<Platform::AssetBundle>> LoadAssetBundleAsync(std::string path);
};
