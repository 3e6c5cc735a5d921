/*
 * Converts the descriptor to and from bytes and NRBF objects by passing its three values through
 * InfoFileRecord, so both formats come from that one type.
 */
#include "content/asset_bundle_info.h"

#include "storage/info_file_record.h"

namespace Orvanto::XR {

namespace {
// Values go by position: name, then path, unlike the public constructor. Both are RecordString, so
// a swap would still compile.
InfoFileRecord Fields(const AssetBundleInfo& info) { return {info.AssetBundleName, info.FilePath, info.AssetVersion}; }
} // namespace

AssetBundleInfo AssetBundleInfo::FromFields(InfoFileRecord fields) {
    AssetBundleInfo info;
    info.AssetBundleName = std::move(fields.AssetBundleName);
    info.FilePath = std::move(fields.FilePath);
    info.AssetVersion = fields.AssetVersion;
    return info;
}

std::vector<std::uint8_t> AssetBundleInfo::Encode() const { return Fields(*this).Encode(); }

AssetBundleInfo AssetBundleInfo::Decode(std::span<const std::uint8_t> bytes) { return FromFields(InfoFileRecord::Decode(bytes)); }

Nrbf::Object AssetBundleInfo::ToNrbf() const { return Fields(*this).ToNrbf(); }

AssetBundleInfo AssetBundleInfo::FromNrbf(const Nrbf::Object& object) { return FromFields(InfoFileRecord::FromNrbf(object)); }

} // namespace Orvanto::XR
