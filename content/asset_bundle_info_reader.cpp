/*
 * Reads, deletes and writes the descriptor file by awaiting FileHandler one step at a time.
 * Because a read consumes the file, an empty result on a later call means that no new hand-over
 * has been written since, which GameManager uses to tell a new presentation from a return to the
 * one it holds.
 */
#include "content/asset_bundle_info_reader.h"

#include "platform/app/path.h"
#include "platform/log/log.h"
#include "platform/log/quote_for_message.h"
#include "storage/file_handler.h"
#include "storage/record_files.h"

using Orvanto::XR::AssetBundleInfo;
using Platform::Log;

namespace Orvanto::AR {

Platform::Task<std::optional<AssetBundleInfo>> AssetBundleInfoReader::LoadInfoFile(std::string path, std::string fileName) {
    auto destination = Platform::Path::Combine(path, fileName);
    Log::Info("Trying to read info file " + destination);
    // Another class fails the load, before the delete, so the file stays for the next look.
    auto fields = co_await FileHandler::LoadInfoFileAsync(destination);
    std::optional<AssetBundleInfo> info;
    if (fields) info = AssetBundleInfo::FromFields(std::move(*fields));
    // Also awaited when nothing was read. The descriptor has been moved into info by now, so it
    // does not depend on the file any more.
    co_await FileHandler::DeleteFileAsync(destination);
    if (info)
        Log::Info("Loaded asset bundle name: " + Platform::QuoteForMessage(info->AssetBundleName.Text()) +
                  ", path: " + Platform::QuoteForMessage(info->FilePath.Text()));
    else
        Log::Info("<color=red>Info file not found!</color>");
    co_return info;
}

Platform::Task<void> AssetBundleInfoReader::WriteInfoFile(AssetBundleInfo info, std::string path, std::string fileName) {
    auto destination = Platform::Path::Combine(path, fileName);
    Log::Info("Trying to save info file into " + destination);
    co_await FileHandler::SaveFileAsync(destination, info);
    Log::Info("Info file saved");
}

void AssetBundleInfoReader::ShowExternFolderContent(const std::string& path) {
    Log::Info("Folder " + path + " contains: \n");
    // A missing folder throws here, after the heading line has been logged.
    for (const auto& file : RecordFiles::ListFiles(path)) Log::Info(file + ", ");
}

} // namespace Orvanto::AR
