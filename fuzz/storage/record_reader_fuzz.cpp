// libFuzzer target for the record-file reader: any input must either fail with FormatError (or a
// RecordError from the classes) or decode to a graph that the writer re-encodes into a stream
// the reader accepts and that encodes to the same bytes again.

#include "storage/meeting_info.h"
#include "storage/nrbf/nrbf_reader.h"
#include "storage/nrbf/nrbf_writer.h"
#include "storage/record.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& schema = Orvanto::XR::RecordSchema();
    Nrbf::ObjectPtr root;
    try {
        root = Nrbf::Read(std::span(data, size), schema).Root;
    } catch (const Nrbf::FormatError&) {
        return 0;
    }
    if (!root) __builtin_trap();
    try {
        if (root->ClassName == Orvanto::XR::k_MeetingInfoClass) Orvanto::XR::MeetingInfo::FromNrbf(*root);
        else if (root->ClassName == Orvanto::XR::k_LocationInfoHelperClass) Orvanto::XR::LocationInfoHelper::FromNrbf(*root);
    } catch (const Orvanto::XR::RecordError&) {
    }
    auto once = Nrbf::Write(*root);
    auto again = Nrbf::Read(once, schema).Root; // throws (and so crashes the run) if our own output is refused
    if (Nrbf::Write(*again) != once) __builtin_trap();
    return 0;
}
