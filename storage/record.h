#pragma once

// What the record classes share: the library that holds them, the allow-list the reader decodes
// against, and the base through which FileHandler saves any of them.

#include "storage/nrbf/nrbf_object.h"
#include "storage/nrbf/nrbf_schema.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Orvanto::XR {

// The main app's assembly that holds the record classes, as its serializer names it.
inline constexpr std::string_view k_RecordLibraryName = "ViewerRecordLib, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
inline constexpr std::string_view k_RecordLibrarySimpleName = "ViewerRecordLib";

inline constexpr std::string_view k_AssetBundleInfoClass = "Orvanto.XR.AssetBundleInfo";
inline constexpr std::string_view k_MeetingInfoClass = "Orvanto.XR.MeetingInfo";
inline constexpr std::string_view k_LocationInfoHelperClass = "Orvanto.XR.LocationInfoHelper";
inline constexpr std::string_view k_DateTimeOffsetClass = "System.DateTimeOffset";

// The only classes a record file may contain, with their exact members.
const Nrbf::Schema& RecordSchema();

// The decoded root object of a record file; callers convert it with their class's FromNrbf.
using RecordObject = std::shared_ptr<const Nrbf::Object>;

// A record file holds an object of another class than the caller expects, or a value that the
// class cannot hold.
class RecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws RecordError unless `object` is of class `className`.
void ExpectClass(const Nrbf::Object& object, std::string_view className);

// A record class that FileHandler can save.
class Record {
public:
    virtual ~Record() = default;
    // A snapshot of the record as an object graph for the writer.
    virtual Nrbf::Object ToNrbf() const = 0;
    // The whole record file, byte for byte Nrbf::Write(ToNrbf()), which is what this default gives.
    // The classes of the two record files override it with their fast writer. Throws
    // std::invalid_argument as the full writer does.
    virtual std::vector<std::uint8_t> Encode() const;

    // Lets the record classes default their own comparison.
    bool operator==(const Record&) const = default;
};

} // namespace Orvanto::XR
