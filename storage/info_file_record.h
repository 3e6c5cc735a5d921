#pragma once

#include "storage/nrbf/nrbf_object.h"
#include "storage/record_string.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Orvanto::XR {

// The values of the info file "save.dat" and their codec. The descriptor class AssetBundleInfo
// (content/) holds the same fields and converts through this, so that the decoding of both record
// files lives in storage/, in plain functions that a fuzzer can instrument.
struct InfoFileRecord {
    RecordString AssetBundleName;
    RecordString FilePath;
    std::int32_t AssetVersion = 0;

    // The whole file in one step: the fixed framing copied, the values written between; byte for
    // byte what Nrbf::Write(ToNrbf()) gives. Throws std::invalid_argument as the full writer does.
    std::vector<std::uint8_t> Encode() const;
    // Decodes a whole file: the fast path, or the full reader whenever the bytes are not the fast
    // path's framing. Throws Nrbf::FormatError or RecordError.
    static InfoFileRecord Decode(std::span<const std::uint8_t> bytes);
    // The fast path alone: the record when the bytes are the framing that the main app's serializer
    // and ours write with values the full reader accepts; nothing otherwise (then only the full
    // reader can tell). Never throws a format error.
    static std::optional<InfoFileRecord> DecodeFast(std::span<const std::uint8_t> bytes);

    // The general object-graph form, for the full reader and writer.
    Nrbf::Object ToNrbf() const;
    // Throws RecordError when `object` is not an AssetBundleInfo.
    static InfoFileRecord FromNrbf(const Nrbf::Object& object);

    bool operator==(const InfoFileRecord&) const = default;
};

} // namespace Orvanto::XR
