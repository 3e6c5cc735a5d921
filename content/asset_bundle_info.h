#pragma once

#include "storage/record.h"
#include "storage/record_string.h"

#include <cstdint>
#include <span>
#include <vector>

namespace Orvanto::XR {

struct InfoFileRecord;

// The info file's name in the working folder.
inline constexpr const char* k_InfoFileName = "save.dat";

// The presentation descriptor of the info file "save.dat": which package file to load, which
// object inside it to show, and the presentation's version.
class AssetBundleInfo final : public Record {
public:
    AssetBundleInfo() = default;
    // Path first, then name (the field order is name, then path).
    AssetBundleInfo(RecordString filePath, RecordString name, std::int32_t version)
        : AssetBundleName(std::move(name)), FilePath(std::move(filePath)), AssetVersion(version) {}

    RecordString AssetBundleName;
    RecordString FilePath;
    std::int32_t AssetVersion = 0;

    // The info file in one step, through InfoFileRecord's fast path (storage/info_file_record.h).
    std::vector<std::uint8_t> Encode() const override;
    // Throws Nrbf::FormatError or RecordError.
    static AssetBundleInfo Decode(std::span<const std::uint8_t> bytes);
    // The descriptor of decoded fields (FileHandler::LoadInfoFileAsync).
    static AssetBundleInfo FromFields(InfoFileRecord fields);

    Nrbf::Object ToNrbf() const override;
    // Throws RecordError when `object` is not an AssetBundleInfo.
    static AssetBundleInfo FromNrbf(const Nrbf::Object& object);

    bool operator==(const AssetBundleInfo&) const = default;
};

} // namespace Orvanto::XR
