#include "app/simulator/hand_over.h"

#include "content/asset_bundle_info.h"
#include "content/asset_bundle_info_reader.h"
#include "controller/game_manager.h"
#include "platform/async/run_until_complete.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace OrvantoApp {

namespace fs = std::filesystem;

std::string ViewerWorkingFolder() {
    // The same identifiers the viewer's controller is built with.
    const Orvanto::AR::MainAppSettings settings;
    return Orvanto::AR::GameManager::WorkingFolder(settings.MainAppIdAndroid, settings.IOsAppGroupIdentifier,
                                                   settings.EditorWorkingFolder);
}

std::string HandOverPackage(const std::string& workingFolder, const std::string& packageFile, const std::string& name,
                            int version) {
    if (workingFolder.empty()) throw std::runtime_error("the viewer has no working folder on this platform");
    std::error_code ec;
    const fs::file_status status = fs::status(packageFile, ec);
    if (!fs::is_regular_file(status)) {
        const char* problem = !fs::exists(status)        ? ": no such package file"
                              : fs::is_directory(status) ? ": is a directory, not a package file"
                                                         : ": is not a regular file, so no package file";
        throw std::runtime_error(packageFile + problem);
    }
    fs::create_directories(workingFolder, ec);
    if (ec) throw std::runtime_error(workingFolder + ": cannot be created: " + ec.message());

    const fs::path target = fs::path(workingFolder) / fs::path(packageFile).filename();
    const fs::path partial = target.string() + ".part";
    if (!fs::equivalent(packageFile, target, ec)) {
        fs::copy_file(packageFile, partial, fs::copy_options::overwrite_existing, ec);
        if (!ec) fs::rename(partial, target, ec);
        if (ec) {
            std::error_code ignored;
            fs::remove(partial, ignored);
            throw std::runtime_error(target.string() + ": the package cannot be copied: " + ec.message());
        }
    }
    try {
        Platform::RunUntilComplete(Orvanto::AR::AssetBundleInfoReader::WriteInfoFile(
            Orvanto::XR::AssetBundleInfo(target.string(), name, version), workingFolder, Orvanto::XR::k_InfoFileName));
    } catch (const std::exception& e) {
        throw std::runtime_error((fs::path(workingFolder) / Orvanto::XR::k_InfoFileName).string() +
                                 ": cannot be written: " + e.what());
    }
    return target.string();
}

} // namespace OrvantoApp
