#pragma once

#include "platform/async/task.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Orvanto::AR {

// Installs a content package that ships in the packaged assets folder (one sub-folder per
// platform: "android", "ios", "windows" elsewhere) into a plain folder, from which packages can
// be loaded. The packaged folder is read as a plain path on a worker, or fetched by a web request
// when it is a URL ("file://" on Android, "http://" when served).
//
// The packaged file is read first; the installed copy is replaced only with the bytes in hand,
// in one crash-safe step, so a failed read or request keeps the old copy (and logs why). Two
// installs into the same destination must not run at once. Main thread only; the file work runs
// on workers.
class LocalAssetBundlesHandler {
public:
    // Completes when the copy is written or has failed (failures of the read, the request and
    // the write are logged, not thrown). Fails only when the save folder cannot be created.
    static Platform::Task<void> ReadFromStreamingAssetsAndSave(std::string savePath, std::string fileName);

private:
    // The file's bytes, or nothing after logging the read failure.
    static Platform::Task<std::optional<std::vector<std::uint8_t>>> ReadAllBytesAsync(std::string filePath);
    // Replaces the file by `data`; true when written, false after logging the failure.
    static Platform::Task<bool> WriteAllBytesAsync(std::string filePath, std::vector<std::uint8_t> data);
};

} // namespace Orvanto::AR
