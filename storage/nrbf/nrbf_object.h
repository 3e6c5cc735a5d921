#pragma once

// The in-memory form of one MS-NRBF object graph, as the writer takes it and the reader gives it.
// Only the subset the record files use is modelled: class records with typed members, strings,
// null, the primitives Int32, Int16, Single and DateTime, and references between objects.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Nrbf {

// Record types of the format ([MS-NRBF] 2.1.2.1).
enum class RecordType : std::uint8_t {
    SerializedStreamHeader = 0,
    ClassWithId = 1,
    SystemClassWithMembers = 2,
    ClassWithMembers = 3,
    SystemClassWithMembersAndTypes = 4,
    ClassWithMembersAndTypes = 5,
    BinaryObjectString = 6,
    BinaryArray = 7,
    MemberPrimitiveTyped = 8,
    MemberReference = 9,
    ObjectNull = 10,
    MessageEnd = 11,
    BinaryLibrary = 12,
    ObjectNullMultiple256 = 13,
    ObjectNullMultiple = 14,
    ArraySinglePrimitive = 15,
    ArraySingleObject = 16,
    ArraySingleString = 17,
    MethodCall = 21,
    MethodReturn = 22,
};

enum class BinaryType : std::uint8_t {
    Primitive = 0,
    String = 1,
    Object = 2,
    SystemClass = 3,
    Class = 4,
    ObjectArray = 5,
    StringArray = 6,
    PrimitiveArray = 7,
};

// Only the primitive types that the record classes use are supported.
enum class PrimitiveType : std::uint8_t {
    None = 0,
    Int16 = 7,
    Int32 = 8,
    Single = 11,
    DateTime = 13,
};

// A DateTime as the format stores it: ticks in bits 0 to 61, the kind in bits 62 and 63.
struct DateTime {
    std::uint64_t Raw = 0;

    static constexpr std::uint64_t k_TicksMask = (std::uint64_t{1} << 62) - 1;
    std::int64_t Ticks() const { return static_cast<std::int64_t>(Raw & k_TicksMask); }
    unsigned Kind() const { return static_cast<unsigned>(Raw >> 62); }
    bool operator==(const DateTime&) const = default;
};

struct Object;
using ObjectPtr = std::shared_ptr<Object>;
// Strings are shared so that the writer can tell "the very same string object" from an equal one
// (the former becomes a member reference), and the reader hands back one object for both uses.
using StringPtr = std::shared_ptr<const std::string>;

struct Null {
    bool operator==(const Null&) const = default;
};

using Value = std::variant<Null, std::int32_t, std::int16_t, float, DateTime, StringPtr, ObjectPtr>;

// The declared type of a member: its binary type and the additional information the format
// attaches to it (primitive type, or class name and, for a library class, the library's name).
struct MemberType {
    BinaryType Kind = BinaryType::Primitive;
    PrimitiveType Primitive = PrimitiveType::None;
    std::string ClassName;
    std::string LibraryName; // full name; Class members only

    static MemberType OfPrimitive(PrimitiveType p) { return {BinaryType::Primitive, p, {}, {}}; }
    static MemberType OfString() { return {BinaryType::String, PrimitiveType::None, {}, {}}; }
    static MemberType OfSystemClass(std::string name) {
        return {BinaryType::SystemClass, PrimitiveType::None, std::move(name), {}};
    }
    static MemberType OfClass(std::string name, std::string library) {
        return {BinaryType::Class, PrimitiveType::None, std::move(name), std::move(library)};
    }
};

struct Member {
    std::string Name;
    MemberType Type;
    Nrbf::Value Value;
};

struct Object {
    std::string ClassName;
    // Empty for a system class (a platform type such as System.DateTimeOffset, written inline).
    std::string LibraryName;
    std::vector<Member> Members;

    bool IsSystemClass() const { return LibraryName.empty(); }
    // The member with this name, or nullptr.
    const Member* Find(std::string_view name) const;
};

// The part of a full library name before the first comma ("ViewerRecordLib").
std::string_view SimpleLibraryName(std::string_view fullName);

} // namespace Nrbf
