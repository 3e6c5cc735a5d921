#include "storage/info_file_record.h"

#include "storage/nrbf/nrbf_framing_reader.h"
#include "storage/nrbf/nrbf_framing_writer.h"
#include "storage/nrbf/nrbf_reader.h"
#include "storage/nrbf/nrbf_writer.h"
#include "storage/record.h"
#include "storage/record_framing.h"

#include <climits>

namespace Orvanto::XR {

namespace {

using Nrbf::RecordType;

constexpr auto k_String = static_cast<std::uint8_t>(RecordType::BinaryObjectString);
constexpr auto k_Null = static_cast<std::uint8_t>(RecordType::ObjectNull);
constexpr auto k_Reference = static_cast<std::uint8_t>(RecordType::MemberReference);
constexpr auto k_End = static_cast<std::uint8_t>(RecordType::MessageEnd);
// Ids of the strings: the root is 1, the library 2, the first string 3.
constexpr std::int32_t k_FirstStringId = 3;

// Header, library and the class record of AssetBundleInfo: everything before the first value.
const std::vector<std::uint8_t>& Prefix() {
    static const std::vector<std::uint8_t> bytes = [] {
        Nrbf::FramingWriter w(256);
        RecordFraming::HeaderAndLibrary(w);
        w.U8(static_cast<std::uint8_t>(RecordType::ClassWithMembersAndTypes));
        w.Fixed<std::int32_t>(1);
        w.Text(k_AssetBundleInfoClass);
        w.Fixed<std::int32_t>(3);
        w.Text("AssetBundleName");
        w.Text("FilePath");
        w.Text("AssetVersion");
        w.U8(static_cast<std::uint8_t>(Nrbf::BinaryType::String));
        w.U8(static_cast<std::uint8_t>(Nrbf::BinaryType::String));
        w.U8(static_cast<std::uint8_t>(Nrbf::BinaryType::Primitive));
        w.U8(static_cast<std::uint8_t>(Nrbf::PrimitiveType::Int32));
        w.Fixed<std::int32_t>(RecordFraming::k_LibraryId);
        return w.Take();
    }();
    return bytes;
}

Nrbf::Value StringValue(const RecordString& s) {
    if (s.IsNull()) return Nrbf::Null{};
    return s.Shared();
}

// One string member as the fast path reads it; false for anything the full reader must judge.
// Inlined into both members' reads: the call alone took about 2 of the decode's 40 ns.
[[gnu::always_inline]] inline bool ReadString(Nrbf::FramingReader& in, std::int32_t expectedId, std::string_view& text) {
    std::int32_t id;
    return in.Fixed(id) && id == expectedId && in.Text(text);
}

// Both strings of a decoded record in one allocation with one count; each field shares it. Built
// in place from the views into the input: each text is copied once, straight into the allocation.
struct DecodedTexts {
    DecodedTexts(std::string_view name, std::string_view path) : Name(name), Path(path) {}
    const std::string Name, Path;
};

// The fast path's reading into `info`, a default record: true when the bytes are the framing that
// the main app's serializer and ours write, with values the full reader accepts. `info` is
// unspecified after false. No exception but the allocation's.
bool ReadFast(std::span<const std::uint8_t> bytes, InfoFileRecord& info) {
    Nrbf::FramingReader in(bytes);
    if (!in.Expect(Prefix())) return false;
    enum class Kind { Null, Text, SameAsName };
    Kind name = Kind::Null, path = Kind::Null;
    std::string_view nameText, pathText;
    std::uint8_t type;
    std::int32_t next = k_FirstStringId;
    std::int32_t nameId = 0;
    if (!in.U8(type)) return false;
    if (type == k_String) {
        if (!ReadString(in, next, nameText)) return false;
        name = Kind::Text;
        nameId = next++;
    } else if (type != k_Null) {
        return false;
    }
    if (!in.U8(type)) return false;
    if (type == k_String) {
        if (!ReadString(in, next, pathText)) return false;
        path = Kind::Text;
    } else if (type == k_Reference) {
        std::int32_t id;
        if (!in.Fixed(id) || nameId == 0 || id != nameId) return false;
        path = Kind::SameAsName;
    } else if (type != k_Null) {
        return false;
    }
    std::uint8_t end;
    if (!in.Fixed(info.AssetVersion) || !in.U8(end) || end != k_End) return false;
    if (name == Kind::Null && path == Kind::Null) return true;
    auto texts = std::make_shared<const DecodedTexts>(nameText, path == Kind::Text ? pathText : std::string_view());
    // The last field takes the allocation's count over: one atomic increment fewer.
    const std::string* const namePtr = &texts->Name;
    const std::string* const pathPtr = &texts->Path;
    if (path == Kind::Text) {
        if (name == Kind::Text) info.AssetBundleName = RecordString::FromShared(Nrbf::StringPtr(texts, namePtr));
        info.FilePath = RecordString::FromShared(Nrbf::StringPtr(std::move(texts), pathPtr));
    } else {
        info.AssetBundleName = RecordString::FromShared(Nrbf::StringPtr(std::move(texts), namePtr));
        if (path == Kind::SameAsName) info.FilePath = info.AssetBundleName;
    }
    return true;
}

} // namespace

std::vector<std::uint8_t> InfoFileRecord::Encode() const {
    const auto& name = AssetBundleName.Text();
    const auto& path = FilePath.Text();
    // The full writer reports a string it cannot write.
    if (name.size() > INT32_MAX || path.size() > INT32_MAX) return Nrbf::Write(ToNrbf());
    const auto& prefix = Prefix();
    Nrbf::FramingWriter w(prefix.size() + 2 * (1 + 4) + Nrbf::FramingWriter::MaxTextSize(name.size()) +
                          Nrbf::FramingWriter::MaxTextSize(path.size()) + 4 + 1);
    w.Raw(prefix);
    std::int32_t next = k_FirstStringId;
    std::int32_t nameId = 0;
    if (AssetBundleName.IsNull()) {
        w.U8(k_Null);
    } else {
        nameId = next++;
        w.U8(k_String);
        w.Fixed(nameId);
        w.Text(name);
    }
    if (FilePath.IsNull()) {
        w.U8(k_Null);
    } else if (nameId != 0 && (FilePath.SameObject(AssetBundleName) || (name.empty() && path.empty()))) {
        // The very same string, or .NET's one empty string: a reference to the name's record.
        w.U8(k_Reference);
        w.Fixed(nameId);
    } else {
        w.U8(k_String);
        w.Fixed(next);
        w.Text(path);
    }
    w.Fixed(AssetVersion);
    w.U8(k_End);
    return w.Take();
}

std::optional<InfoFileRecord> InfoFileRecord::DecodeFast(std::span<const std::uint8_t> bytes) {
    // One object, returned in place (no move of the record out of a temporary).
    std::optional<InfoFileRecord> result(std::in_place);
    if (!ReadFast(bytes, *result)) result.reset();
    return result;
}

InfoFileRecord InfoFileRecord::Decode(std::span<const std::uint8_t> bytes) {
    InfoFileRecord info;
    if (!ReadFast(bytes, info)) info = FromNrbf(*Nrbf::Read(bytes, RecordSchema()).Root);
    return info;
}

Nrbf::Object InfoFileRecord::ToNrbf() const {
    using Nrbf::MemberType;
    Nrbf::Object object{std::string(k_AssetBundleInfoClass), std::string(k_RecordLibraryName), {}};
    object.Members.push_back({"AssetBundleName", MemberType::OfString(), StringValue(AssetBundleName)});
    object.Members.push_back({"FilePath", MemberType::OfString(), StringValue(FilePath)});
    object.Members.push_back({"AssetVersion", MemberType::OfPrimitive(Nrbf::PrimitiveType::Int32), AssetVersion});
    return object;
}

InfoFileRecord InfoFileRecord::FromNrbf(const Nrbf::Object& object) {
    ExpectClass(object, k_AssetBundleInfoClass);
    auto text = [&](const char* name) {
        const auto* member = object.Find(name);
        if (!member) throw RecordError(std::string("an AssetBundleInfo lacks its ") + name);
        if (const auto* s = std::get_if<Nrbf::StringPtr>(&member->Value)) return RecordString::FromShared(*s);
        if (std::holds_alternative<Nrbf::Null>(member->Value)) return RecordString();
        throw RecordError(std::string("the ") + name + " of an AssetBundleInfo is not a string");
    };
    const auto* version = object.Find("AssetVersion");
    const auto* value = version ? std::get_if<std::int32_t>(&version->Value) : nullptr;
    if (!value) throw RecordError("an AssetBundleInfo lacks its AssetVersion");
    InfoFileRecord info;
    info.AssetBundleName = text("AssetBundleName");
    info.FilePath = text("FilePath");
    info.AssetVersion = *value;
    return info;
}

} // namespace Orvanto::XR
