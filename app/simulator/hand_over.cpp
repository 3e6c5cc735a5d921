#include "app/simulator/hand_over.h"

#include "content/asset_bundle_info.h"
#include "content/asset_bundle_info_reader.h"
#include "controller/game_manager.h"
#include "platform/async/run_until_complete.h"
#include "platform/bundle/asset_bundle.h"
#include "platform/fs/files.h"
#include "storage/meeting_info.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace OrvantoApp {

namespace fs = std::filesystem;

std::string ViewerWorkingFolder() {
    // The same identifiers the viewer's controller is built with.
    const Orvanto::AR::MainAppSettings settings;
    return Orvanto::AR::GameManager::WorkingFolder(settings.MainAppIdAndroid, settings.IOsAppGroupIdentifier,
                                                   settings.EditorWorkingFolder);
}

std::string DefaultAssetName(const std::string& packageFile) { return Platform::PackageNameFromFile(packageFile); }

std::optional<std::string> ContentPackageProblem(const std::string& packageFile) {
    // The load the viewer will make: what it would refuse is refused at the hand-over, where the
    // reason can still be told, instead of a presentation that never comes.
    std::vector<std::uint8_t> bytes;
    try {
        bytes = Platform::Fs::ReadAll(packageFile, Platform::Fs::k_PackageCap);
    } catch (const std::system_error& e) {
        return packageFile + ": cannot be read: " + e.code().message();
    }
    std::string reason;
    if (!Platform::AssetBundle::LoadFromMemory(bytes, &reason, packageFile))
        return packageFile + ": not a content package: " + reason;
    return std::nullopt;
}

std::string HandOverPackage(const std::string& workingFolder, const std::string& packageFile, const std::string& name,
                            int version, bool checkPackage) {
    if (workingFolder.empty()) throw std::runtime_error("the viewer has no working folder on this platform");
    std::error_code ec;
    const fs::file_status status = fs::status(packageFile, ec);
    if (!fs::is_regular_file(status)) {
        const char* problem = !fs::exists(status)        ? ": no such package file"
                              : fs::is_directory(status) ? ": is a directory, not a package file"
                                                         : ": is not a regular file, so no package file";
        throw std::runtime_error(packageFile + problem);
    }
    // The copy keeps its name in the working folder, where these two names are the records'.
    const std::string fileName = fs::path(packageFile).filename().string();
    for (const char* record : {Orvanto::XR::k_InfoFileName, Orvanto::XR::k_MeetingFileName})
        if (fileName == record)
            throw std::runtime_error(packageFile + ": a package cannot be named " + fileName +
                                     ": the working folder keeps the hand-over's records under that name");
    if (checkPackage)
        if (auto problem = ContentPackageProblem(packageFile)) throw std::runtime_error(*problem);
    fs::create_directories(workingFolder, ec);
    if (ec) throw std::runtime_error(workingFolder + ": cannot be created: " + ec.message());

    const fs::path target = fs::path(workingFolder) / fileName;
    // The temporary name of the crash-safe writes: it fits whatever the name's length, and a
    // leftover of a run that crashed is recognised and removed by the next write of that name.
    const fs::path partial = fs::path(workingFolder) / (Platform::Fs::TemporaryPrefix(fileName, ::getpid()) + "0");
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
