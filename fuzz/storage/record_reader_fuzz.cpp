// libFuzzer target for the record-file reader and both record classes. Any input must either fail
// with FormatError (or a RecordError from the classes) or decode to a graph that the writer
// re-encodes into a stream the reader accepts and that encodes to the same bytes again. And the
// fast path of each record class must agree with the full reader on it (record_agreement.h).

#include "fuzz/storage/record_agreement.h"
#include "storage/info_file_record.h"
#include "storage/location_info_helper.h"
#include "storage/meeting_info.h"
#include "storage/nrbf/nrbf_reader.h"
#include "storage/nrbf/nrbf_writer.h"
#include "storage/record.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (auto agreement = RecordAgreement::Check(bytes); !agreement.Disagreement.empty()) {
        std::fprintf(stderr, "%s\n", agreement.Disagreement.c_str());
        __builtin_trap();
    }

    const auto& schema = Orvanto::XR::RecordSchema();
    Nrbf::ObjectPtr root;
    try {
        root = Nrbf::Read(bytes, schema).Root;
    } catch (const Nrbf::FormatError&) {
        return 0;
    }
    if (!root) __builtin_trap();
    try {
        using namespace Orvanto::XR;
        if (root->ClassName == k_AssetBundleInfoClass)
            InfoFileRecord::FromNrbf(*root);
        else if (root->ClassName == k_MeetingInfoClass)
            MeetingInfo::FromNrbf(*root);
        else if (root->ClassName == k_LocationInfoHelperClass)
            LocationInfoHelper::FromNrbf(*root);
    } catch (const Orvanto::XR::RecordError&) {}
    auto once = Nrbf::Write(*root);
    auto again = Nrbf::Read(once, schema).Root; // throws (and so crashes the run) if our own output is refused
    if (Nrbf::Write(*again) != once) __builtin_trap();
    return 0;
}
