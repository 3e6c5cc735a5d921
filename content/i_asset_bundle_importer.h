#pragma once

#include "platform/async/task.h"
#include "platform/bundle/asset_bundle.h"
#include "platform/scene/template.h"

#include <memory>
#include <string>

// Turns a package file path into a loaded content package, and releases one again.
// Thread affinity: call on the main thread; the tasks resume there.
class IAssetBundleImporter {
public:
    virtual ~IAssetBundleImporter() = default;

    // The template named `assetBundle` of the package at `path`, or null.
    virtual Platform::Task<std::shared_ptr<const Platform::Template>> ImportAssetBundleAsync(std::string path,
                                                                                             std::string assetBundle) = 0;
    // The package at `path`, or null; `assetBundle` is accepted and not used.
    virtual Platform::Task<std::shared_ptr<Platform::AssetBundle>> ImportAssetBundleOnlyAsync(std::string path,
                                                                                              std::string assetBundle) = 0;
    virtual Platform::Task<void> UnloadAssetBundle(std::shared_ptr<Platform::AssetBundle> bundle) = 0;
};
