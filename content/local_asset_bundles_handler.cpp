#include "content/local_asset_bundles_handler.h"

#include "platform/app/application.h"
#include "platform/app/file_url.h"
#include "platform/app/folders.h"
#include "platform/app/path.h"
#include "platform/async/run_on_worker.h"
#include "platform/log/log.h"
#include "platform/web/web_request.h"
#include "storage/record_files.h"

#include <exception>

namespace Orvanto::AR {

namespace {

const char* PlatformFolder() {
    switch (Platform::Application::GetPlatform()) {
    case Platform::RuntimePlatform::Android: return "android";
    case Platform::RuntimePlatform::IPhonePlayer: return "ios";
    default: return "windows";
    }
}

// The one place the installer replaces a file: a crash at any moment leaves the old copy or the
// new one, never a cut-off package.
void ReplaceInstalledCopy(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    RecordFiles::ReplaceAtomically(path, bytes);
}

} // namespace

Platform::Task<void> LocalAssetBundlesHandler::ReadFromStreamingAssetsAndSave(std::string savePath, std::string fileName) {
    const std::string assets = Platform::Application::StreamingAssetsPath();
    const std::string relative = Platform::Path::Combine(PlatformFolder(), fileName);
    // A URL's path is decoded by the request: the file's part is escaped to stand for itself.
    const bool isUrl = assets.find("://") != std::string::npos;
    const std::string source = isUrl ? Platform::UrlCombine(assets, relative) : Platform::Path::Combine(assets, relative);

    std::optional<std::vector<std::uint8_t>> bytes;
    if (isUrl) {
        Platform::WebRequest request = Platform::WebRequest::Get(source);
        co_await request.SendWebRequest();
        if (request.Result() == Platform::WebRequestResult::Success) {
            bytes = request.GetDownloadHandler().Data();
        } else {
            // What a failed request delivered is no package: keep the installed copy.
            Platform::Log::Error("<color=red>" + source + ": " + request.Error() + "</color>");
        }
    } else {
        bytes = co_await ReadAllBytesAsync(source);
    }
    if (!bytes) co_return;

    if (!Platform::Folders::Exists(savePath)) {
        Platform::Log::Info("Creating local directory for save local streaming assets");
        Platform::Folders::Create(savePath);
    }
    const std::string destination = Platform::Path::Combine(savePath, fileName);
    const bool replacing = RecordFiles::Exists(destination);
    const bool written = co_await WriteAllBytesAsync(destination, std::move(*bytes));
    // The old copy is gone only once the new one is in place.
    if (written && replacing) Platform::Log::Info("File deleted: " + destination);
}

Platform::Task<std::optional<std::vector<std::uint8_t>>> LocalAssetBundlesHandler::ReadAllBytesAsync(std::string filePath) {
    try {
        auto work = [filePath] { return RecordFiles::ReadAll(filePath, RecordFiles::k_PackageCap); };
        co_return co_await Platform::RunOnWorker(std::move(work));
    } catch (const std::exception& e) {
        Platform::Log::Error(e.what());
    }
    co_return std::nullopt;
}

Platform::Task<bool> LocalAssetBundlesHandler::WriteAllBytesAsync(std::string filePath, std::vector<std::uint8_t> data) {
    try {
        // Moving the bytes into the closure spares a copy of the whole package and keeps them
        // alive while the worker writes.
        auto work = [filePath, data = std::move(data)] { ReplaceInstalledCopy(filePath, data); };
        co_await Platform::RunOnWorker(std::move(work));
        co_return true;
    } catch (const std::exception& e) {
        Platform::Log::Error(std::string("<color=red>") + e.what() + "</color>");
    }
    co_return false;
}

} // namespace Orvanto::AR
