#pragma once

#include "content/asset_bundle_info.h"
#include "platform/async/task.h"

#include <optional>
#include <string>

namespace Orvanto::AR {

// Reads (and consumes) and writes the info file through which the main app hands a presentation
// over. Main thread only; the file steps run on workers inside FileHandler.
class AssetBundleInfoReader {
public:
    // The record of `path`/`fileName`, deleted once read; nothing when there is no file. A file that
    // is not a valid AssetBundleInfo record fails the operation and stays on disk.
    static Platform::Task<std::optional<Orvanto::XR::AssetBundleInfo>> LoadInfoFile(std::string path, std::string fileName);
    // Writes the info file as the main app does.
    static Platform::Task<void> WriteInfoFile(Orvanto::XR::AssetBundleInfo info, std::string path, std::string fileName);
    // Logs the files directly inside `path`. Throws std::system_error for a missing folder.
    static void ShowExternFolderContent(const std::string& path);
};

} // namespace Orvanto::AR
