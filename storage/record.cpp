/*
 * Defines the table of record classes and member types that streams are decoded against, and two
 * pieces the record classes share. The default Encode turns a record into an object graph and
 * passes it to the full writer, while ExpectClass checks a decoded object before it is converted.
 */
#include "storage/record.h"

#include "storage/nrbf/nrbf_writer.h"

namespace Orvanto::XR {

const Nrbf::Schema& RecordSchema() {
    // Built on the first call; concurrent first callers wait for that one initialisation, and
    // later calls return the same object.
    static const Nrbf::Schema schema = [] {
        using Nrbf::MemberType;
        using Nrbf::PrimitiveType;
        const std::string library(k_RecordLibrarySimpleName);
        // RootClasses stays empty, so any class below may be the root. A caller that needs a
        // particular one uses ExpectClass.
        Nrbf::Schema s;
        s.Classes.push_back({std::string(k_AssetBundleInfoClass),
                             library,
                             {{"AssetBundleName", MemberType::OfString(), true},
                              {"FilePath", MemberType::OfString(), true},
                              {"AssetVersion", MemberType::OfPrimitive(PrimitiveType::Int32), false}}});
        s.Classes.push_back({std::string(k_MeetingInfoClass),
                             library,
                             {{"StartTime", MemberType::OfSystemClass(std::string(k_DateTimeOffsetClass)), false},
                              {"EndTime", MemberType::OfSystemClass(std::string(k_DateTimeOffsetClass)), false},
                              {"LocationInfo", MemberType::OfClass(std::string(k_LocationInfoHelperClass), library), true}}});
        s.Classes.push_back({std::string(k_LocationInfoHelperClass),
                             library,
                             {{"Longitude", MemberType::OfPrimitive(PrimitiveType::Single), false},
                              {"Latitude", MemberType::OfPrimitive(PrimitiveType::Single), false},
                              {"HorizontalAccuracy", MemberType::OfPrimitive(PrimitiveType::Single), false},
                              {"VerticalAccuracy", MemberType::OfPrimitive(PrimitiveType::Single), false}}});
        // The empty library name is what makes IsSystemClass true for this entry.
        s.Classes.push_back({std::string(k_DateTimeOffsetClass),
                             "",
                             {{"DateTime", MemberType::OfPrimitive(PrimitiveType::DateTime), false},
                              {"OffsetMinutes", MemberType::OfPrimitive(PrimitiveType::Int16), false}}});
        return s;
    }();
    return schema;
}

std::vector<std::uint8_t> Record::Encode() const { return Nrbf::Write(ToNrbf()); }

// Compares the class name only, not the library or the members.
void ExpectClass(const Nrbf::Object& object, std::string_view className) {
    if (object.ClassName != className)
        throw RecordError("the record is a " + object.ClassName + ", not a " + std::string(className));
}

} // namespace Orvanto::XR
