#pragma once

// The framing that both record files begin with, for the fast paths of the record classes: the
// serialization header (root 1, header -1, version 1.0) and the library record of the main app's
// record library under id 2.

#include "storage/nrbf/nrbf_framing_writer.h"
#include "storage/nrbf/nrbf_object.h"
#include "storage/record.h"

#include <cstdint>

namespace Orvanto::XR::RecordFraming {

inline constexpr std::int32_t k_LibraryId = 2;

inline void HeaderAndLibrary(Nrbf::FramingWriter& w) {
    w.U8(static_cast<std::uint8_t>(Nrbf::RecordType::SerializedStreamHeader));
    w.Fixed<std::int32_t>(1);  // RootId
    w.Fixed<std::int32_t>(-1); // HeaderId
    w.Fixed<std::int32_t>(1);  // MajorVersion
    w.Fixed<std::int32_t>(0);  // MinorVersion
    w.U8(static_cast<std::uint8_t>(Nrbf::RecordType::BinaryLibrary));
    w.Fixed<std::int32_t>(k_LibraryId);
    w.Text(k_RecordLibraryName);
}

} // namespace Orvanto::XR::RecordFraming
