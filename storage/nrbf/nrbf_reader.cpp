/*
 * Decodes a byte stream into an object graph, checks its classes, members and libraries against a
 * schema, and throws FormatError with a byte offset at the first mismatch. StreamReader::Run
 * checks the header and then loops: with an empty frame stack it takes a top-level record,
 * otherwise it fills the next member of the innermost object. Libraries, strings and objects share
 * one id table, through which records refer to one another. Member references are only noted
 * during the loop and resolved after the message end, since they may point forward.
 */
#include "storage/nrbf/nrbf_reader.h"

#include "storage/nrbf/nrbf_utf8.h"

#include <cstring>
#include <unordered_map>
#include <variant>

namespace Nrbf {

// The bare reason is stored beside the composed what() text, which also holds the offset.
FormatError::FormatError(std::size_t offset, const std::string& what)
    : std::runtime_error("invalid record stream at byte " + std::to_string(offset) + ": " + what),
      m_Offset(offset),
      m_Reason(what) {}

namespace {

// Bounds the open frames in m_Stack: with 64 objects open, a further nested one fails.
constexpr std::size_t k_MaxDepth = 64;

std::string Quote(std::string_view s) {
    // Names from the input are shown shortened and with control bytes escaped, so that an error
    // message stays one readable line.
    std::string out = "'";
    std::size_t shown = 0;
    // The unsigned type matters: as negative chars, bytes from 0x80 up would pass the control test
    // below and give a negative index into hex.
    for (unsigned char c : s) {
        // Input bytes are counted, not output characters: a name of 81 bytes shows its first 80
        // and then the dots.
        if (++shown > 80) {
            out += "...";
            break;
        }
        // Byte 0x0A, for example, comes out as the four characters \x0a.
        if (c < 0x20 || c == 0x7F) {
            static const char* hex = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "'";
}

const char* KindName(BinaryType kind) {
    switch (kind) {
    case BinaryType::Primitive: return "Primitive";
    case BinaryType::String: return "String";
    case BinaryType::Object: return "Object";
    case BinaryType::SystemClass: return "SystemClass";
    case BinaryType::Class: return "Class";
    case BinaryType::ObjectArray: return "ObjectArray";
    case BinaryType::StringArray: return "StringArray";
    case BinaryType::PrimitiveArray: return "PrimitiveArray";
    }
    return "?";
}

// Reads forward over bytes it does not own. Sizes are checked before the bytes are touched, so a
// short input ends in a FormatError; the `what` texts serve only its message.
class Cursor {
public:
    explicit Cursor(std::span<const std::uint8_t> bytes) : m_Bytes(bytes) {}

    std::size_t Pos() const { return m_Pos; }
    // Cannot wrap, because m_Pos moves only after a check that the bytes are there.
    std::size_t Left() const { return m_Bytes.size() - m_Pos; }

    [[noreturn]] void Fail(std::size_t at, const std::string& what) const { throw FormatError(at, what); }

    void Need(std::size_t n, const char* what) const {
        if (Left() < n)
            Fail(m_Pos, std::string("the stream ends inside ") + what + " (" + std::to_string(n) + " bytes needed, " +
                            std::to_string(Left()) + " left)");
    }
    std::uint8_t U8(const char* what) {
        Need(1, what);
        return m_Bytes[m_Pos++];
    }
    template <typename T>
    T Fixed(const char* what) {
        Need(sizeof(T), what);
        T v;
        // A copy, because the value may lie at an unaligned address. The bytes are taken in the
        // machine's own order, which on a little-endian machine is that of the stream.
        std::memcpy(&v, m_Bytes.data() + m_Pos, sizeof(T));
        m_Pos += sizeof(T);
        return v;
    }
    std::int32_t I32(const char* what) { return Fixed<std::int32_t>(what); }

    // A length-prefixed string: a 7-bit-encoded byte count of at most 5 bytes (the fifth at most
    // 0x07, so the count fits 31 bits), never more than the bytes left, then UTF-8.
    std::string Text(const char* what) {
        // Errors about the length point at the prefix, while the UTF-8 error points at the first
        // byte of the text.
        std::size_t start = m_Pos;
        std::uint32_t length = 0;
        for (int i = 0;; ++i) {
            std::uint8_t b = U8(what);
            if (i == 4) {
                if (b > 0x07)
                    Fail(start, std::string("the length prefix of ") + what + " is longer than 5 bytes or exceeds 31 bits");
                // The fifth byte supplies bits 28 to 30. The limit of 0x07 also excludes a
                // continuation bit, so the prefix must end here.
                length |= static_cast<std::uint32_t>(b) << 28;
                break;
            }
            // Seven bits per byte, lowest group first: the bytes 0xAC 0x02 give 0x2C + (2 << 7) =
            // 44 + 256 = 300.
            length |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
            if (!(b & 0x80)) break;
        }
        // Checked before the string is built, so that a huge count in a short stream cannot cause
        // a huge allocation.
        if (length > Left())
            Fail(start, std::string("the length of ") + what + " (" + std::to_string(length) + " bytes) is larger than the " +
                            std::to_string(Left()) + " bytes left");
        std::string s(reinterpret_cast<const char*>(m_Bytes.data() + m_Pos), length);
        if (!ValidUtf8(s)) Fail(m_Pos, std::string(what) + " is not valid UTF-8");
        m_Pos += length;
        return s;
    }

private:
    std::span<const std::uint8_t> m_Bytes;
    std::size_t m_Pos = 0;
};

struct MemberMeta {
    MemberType Type; // LibraryName holds the full name of the library the stream gave
    // Points into the caller's schema, and is set by ReadClassMeta for every member it adds.
    const MemberSchema* Schema = nullptr;
};

// The layout of a class as the stream gave it, shared by all objects that reuse it through
// ClassWithId. MemberNames and Members run in parallel in stream order, which may differ from the
// order in the schema.
struct ClassMeta {
    const ClassSchema* Schema = nullptr;
    std::string Name;
    std::string LibraryName; // empty for a system class
    std::vector<std::string> MemberNames;
    std::vector<MemberMeta> Members;
};

struct LibraryEntry {
    std::string Name;
};
// Keeps the layout with the object, because a later ClassWithId record names an earlier object's
// id to say which layout it uses.
struct ObjectEntry {
    ObjectPtr Object;
    std::shared_ptr<const ClassMeta> Meta;
};
using Entry = std::variant<LibraryEntry, StringPtr, ObjectEntry>;

// An object whose members are still being read. Target is a bare pointer, kept valid by the
// object's entry in m_Ids; Next is the index of the member to read next.
struct Frame {
    Object* Target;
    std::shared_ptr<const ClassMeta> Meta;
    std::size_t Next = 0;
};

// A member reference waiting for its target: the place to fill, the id to look up, and the offset
// of the reference record for error messages.
struct Fixup {
    Object* Target;
    std::size_t Member;
    std::int32_t Id;
    std::size_t Offset;
};

// Good for one Run, since the cursor, the id table and the fixups are not reset. Nesting lives in
// m_Stack instead of recursive calls, so deep input does not use up the call stack.
class StreamReader {
public:
    StreamReader(std::span<const std::uint8_t> bytes, const Schema& schema) : m_In(bytes), m_Schema(schema) {}

    ReadResult Run() {
        if (m_In.Left() == 0) m_In.Fail(0, "the stream is empty");
        auto type = m_In.U8("the header");
        if (type != static_cast<std::uint8_t>(RecordType::SerializedStreamHeader))
            m_In.Fail(0, "not a record stream: it must begin with the serialization header (record type 0), found " +
                             std::to_string(type));
        std::size_t rootAt = m_In.Pos();
        std::int32_t rootId = m_In.I32("the header");
        // Read only to move past it; any value is accepted.
        m_In.I32("the header"); // HeaderId
        std::size_t versionAt = m_In.Pos();
        auto major = m_In.I32("the header");
        auto minor = m_In.I32("the header");
        if (major != 1 || minor != 0)
            m_In.Fail(versionAt, "unsupported format version " + std::to_string(major) + "." + std::to_string(minor));
        // Register refuses id 0, so no object could match such a root; failing here names the
        // cause.
        if (rootId == 0) m_In.Fail(rootAt, "the root id is 0");

        // Each pass reads input or pops a finished frame, so the loop ends for any input. The
        // message end is accepted only while no object is open.
        for (;;) {
            if (m_Stack.empty()) {
                if (TopLevelRecord()) break;
            } else {
                MemberStep();
            }
        }
        // Until this has run, members given by reference still hold Null.
        ResolveFixups();

        // The root may be any object in the table, nested ones included; the id of a string or a
        // library is refused.
        auto it = m_Ids.find(rootId);
        auto* root = it == m_Ids.end() ? nullptr : std::get_if<ObjectEntry>(&it->second);
        if (!root) m_In.Fail(rootAt, "the root id " + std::to_string(rootId) + " names no object of the stream");
        if (root->Meta->LibraryName.empty()) m_In.Fail(rootAt, "the root object is a system class");
        // An empty RootClasses list puts no limit on the class of the root.
        if (!m_Schema.RootClasses.empty()) {
            bool allowed = false;
            for (const auto& name : m_Schema.RootClasses) allowed |= name == root->Meta->Name;
            if (!allowed) m_In.Fail(rootAt, "the root object's class " + Quote(root->Meta->Name) + " is not a record class");
        }
        // The position returned is just past the message end; bytes that follow it are not looked
        // at.
        return {root->Object, m_In.Pos()};
    }

private:
    // Returns true at the message end.
    bool TopLevelRecord() {
        std::size_t at = m_In.Pos();
        auto type = static_cast<RecordType>(m_In.U8("a record type"));
        switch (type) {
        case RecordType::MessageEnd: return true;
        case RecordType::BinaryLibrary: ReadLibrary(); return false;
        case RecordType::BinaryObjectString: ReadString(); return false;
        case RecordType::ClassWithMembersAndTypes:
        case RecordType::SystemClassWithMembersAndTypes:
        // This pushes a frame, so the next pass of Run goes on with the new object's members.
        case RecordType::ClassWithId: ReadClassRecord(type, at); return false;
        default: UnexpectedRecord(type, at, "at the top level");
        }
    }

    [[noreturn]] void UnexpectedRecord(RecordType type, std::size_t at, const std::string& where) {
        auto code = static_cast<unsigned>(type);
        // These are the codes RecordType lists: 9 at the top level is reported as not supported
        // there, 18 as unknown.
        bool known = code <= 17 || code == 21 || code == 22;
        m_In.Fail(at, std::string(known ? "record type " : "unknown record type ") + std::to_string(code) +
                          (known ? " is not supported " : " ") + where);
    }

    // Reads one member of the innermost object, or closes that object when none is left. A nested
    // class record is only opened here: later passes fill it, and the parent continues at its Next
    // once the child's frame is popped.
    void MemberStep() {
        Frame& frame = m_Stack.back();
        if (frame.Next == frame.Meta->Members.size()) {
            m_Stack.pop_back();
            return;
        }
        // Advanced before the value is read: a nested record pushes onto m_Stack, which may move
        // the frames and leave `frame` dangling. The target is copied out for the same reason,
        // while `meta` and `member` refer to vectors that no longer change size.
        std::size_t index = frame.Next++;
        Object* target = frame.Target;
        const MemberMeta& meta = frame.Meta->Members[index];
        Member& member = target->Members[index];
        const char* what = "a member value";

        // A primitive member has no record type byte; its value stands directly in the stream.
        if (meta.Type.Kind == BinaryType::Primitive) {
            switch (meta.Type.Primitive) {
            case PrimitiveType::Int32: member.Value = m_In.Fixed<std::int32_t>(what); break;
            case PrimitiveType::Int16: member.Value = m_In.Fixed<std::int16_t>(what); break;
            case PrimitiveType::Single: member.Value = m_In.Fixed<float>(what); break;
            case PrimitiveType::DateTime: member.Value = DateTime{m_In.Fixed<std::uint64_t>(what)}; break;
            default: break; // rejected when the class was read
            }
            return;
        }

        std::size_t at;
        RecordType type;
        // A nested class record names its library by id, so the library may be introduced right
        // before it. Such records are registered, and the member goes on with the next record
        // type.
        for (;;) {
            at = m_In.Pos();
            type = static_cast<RecordType>(m_In.U8(what));
            if (type != RecordType::BinaryLibrary) break;
            ReadLibrary();
        }
        // Built only on the error paths; the frame reference dies when a nested record is pushed.
        auto where = [&, className = frame.Meta->Name.c_str()] {
            return "for member " + Quote(member.Name) + " of " + Quote(className);
        };
        switch (type) {
        case RecordType::ObjectNull:
            if (!meta.Schema->Nullable)
                m_In.Fail(at, "member " + Quote(member.Name) + " of " + Quote(frame.Meta->Name) + " may not be null");
            member.Value = Null{};
            return;
        case RecordType::MemberReference: {
            // Members of a system class must have their value inline; only String and Class
            // members may use a reference.
            if (meta.Type.Kind == BinaryType::SystemClass) UnexpectedRecord(type, at, where());
            auto id = m_In.I32("a member reference");
            if (id == 0) m_In.Fail(at, "a member reference to id 0");
            // The member stays Null until ResolveFixups, which also checks that the target suits
            // the declared type.
            m_Fixups.push_back({target, index, id, at});
            return;
        }
        case RecordType::BinaryObjectString:
            if (meta.Type.Kind != BinaryType::String) UnexpectedRecord(type, at, where());
            // ReadString registers the id too, so a reference to it yields this same string
            // object.
            member.Value = ReadString();
            return;
        case RecordType::ClassWithMembersAndTypes:
        case RecordType::SystemClassWithMembersAndTypes:
        case RecordType::ClassWithId: {
            if (meta.Type.Kind == BinaryType::String) UnexpectedRecord(type, at, where());
            // Nesting only through the explicit stack; the frame reference above is not used past here.
            auto object = ReadClassRecord(type, at);
            // The new frame is already pushed at this point, but a failure abandons the whole
            // read, so nothing has to be undone.
            if (object->ClassName != meta.Type.ClassName)
                m_In.Fail(at, "member " + Quote(member.Name) + " holds a " + Quote(object->ClassName) + ", not a " +
                                  Quote(meta.Type.ClassName));
            // Stored while the child's own members are still Null; the following steps fill them
            // in the shared object.
            target->Members[index].Value = object;
            return;
        }
        default: UnexpectedRecord(type, at, where());
        }
    }

    // Libraries, strings and objects draw on the same ids. emplace leaves an existing entry alone
    // and reports false, so a repeated id becomes an error instead of a silent replacement.
    // Negative ids are accepted.
    void Register(std::int32_t id, std::size_t at, Entry entry) {
        if (id == 0) m_In.Fail(at, "object id 0 is not allowed");
        if (!m_Ids.emplace(id, std::move(entry)).second) m_In.Fail(at, "id " + std::to_string(id) + " is used twice");
    }

    void ReadLibrary() {
        std::size_t at = m_In.Pos();
        auto id = m_In.I32("a library record");
        auto name = m_In.Text("a library name");
        Register(id, at, LibraryEntry{std::move(name)});
    }

    StringPtr ReadString() {
        std::size_t at = m_In.Pos();
        auto id = m_In.I32("a string record");
        auto text = std::make_shared<const std::string>(m_In.Text("a string"));
        Register(id, at, text);
        return text;
    }

    // Unlike a member reference, a library id cannot point forward. The returned reference stays
    // valid when more ids are added, since unordered_map does not move its elements.
    const LibraryEntry& Library(std::size_t at, std::int32_t id) {
        auto it = m_Ids.find(id);
        auto* library = it == m_Ids.end() ? nullptr : std::get_if<LibraryEntry>(&it->second);
        if (!library) m_In.Fail(at, "library id " + std::to_string(id) + " names no library read before");
        return *library;
    }

    // Reads the head of a class record, creates the object with all members Null, registers it and
    // pushes its frame. The caller therefore gets an object that MemberStep has yet to fill.
    ObjectPtr ReadClassRecord(RecordType type, std::size_t recordAt) {
        if (m_Stack.size() >= k_MaxDepth) m_In.Fail(recordAt, "objects are nested too deeply");
        std::size_t idAt = m_In.Pos();
        auto id = m_In.I32("a class record");
        std::shared_ptr<const ClassMeta> meta;
        if (type == RecordType::ClassWithId) {
            std::size_t metaAt = m_In.Pos();
            auto metadataId = m_In.I32("a class record");
            // The earlier object may itself still be open, because its layout is complete before
            // it is registered. That layout has passed the schema checks, so they are not
            // repeated.
            auto it = m_Ids.find(metadataId);
            auto* earlier = it == m_Ids.end() ? nullptr : std::get_if<ObjectEntry>(&it->second);
            if (!earlier) m_In.Fail(metaAt, "metadata id " + std::to_string(metadataId) + " names no class record read before");
            meta = earlier->Meta;
        } else {
            meta = ReadClassMeta(type == RecordType::SystemClassWithMembersAndTypes);
        }
        auto object = std::make_shared<Object>();
        object->ClassName = meta->Name;
        object->LibraryName = meta->LibraryName;
        object->Members.reserve(meta->Members.size());
        // All members are created now, so that MemberStep and the fixups can address them by
        // index.
        for (std::size_t i = 0; i < meta->Members.size(); ++i)
            object->Members.push_back({meta->MemberNames[i], meta->Members[i].Type, Null{}});
        // Registered before the members are read, so that a nested ClassWithId record can take its
        // layout from an enclosing object.
        Register(id, idAt, ObjectEntry{object, meta});
        m_Stack.push_back({object.get(), meta, 0});
        return object;
    }

    // Reads the layout in stream order: class name, member count, all names, all binary types,
    // then the additional type information of each member, and last the library id of a library
    // class. The groups are separate in the stream, hence three loops.
    std::shared_ptr<const ClassMeta> ReadClassMeta(bool system) {
        auto meta = std::make_shared<ClassMeta>();
        std::size_t nameAt = m_In.Pos();
        meta->Name = m_In.Text("a class name");
        meta->Schema = m_Schema.Find(meta->Name);
        if (!meta->Schema) m_In.Fail(nameAt, "class " + Quote(meta->Name) + " is not allowed");
        if (meta->Schema->IsSystemClass() != system)
            m_In.Fail(nameAt, "class " + Quote(meta->Name) + (system ? " is not a system class" : " is a system class"));
        const ClassSchema& schema = *meta->Schema;

        std::size_t countAt = m_In.Pos();
        auto count = m_In.I32("a member count");
        // With the count equal to the schema's and repeats refused below, every schema member is
        // present exactly once, in any order.
        if (count < 0 || static_cast<std::size_t>(count) != schema.Members.size())
            m_In.Fail(countAt, "class " + Quote(meta->Name) + " has " + std::to_string(count) + " members, expected " +
                                   std::to_string(schema.Members.size()));
        for (std::int32_t i = 0; i < count; ++i) {
            std::size_t at = m_In.Pos();
            auto name = m_In.Text("a member name");
            const MemberSchema* member = schema.Find(name);
            if (!member) m_In.Fail(at, "class " + Quote(meta->Name) + " has no member " + Quote(name));
            // Comparing pointers is enough, as equal names find the same MemberSchema.
            for (const auto& m : meta->Members)
                if (m.Schema == member) m_In.Fail(at, "member " + Quote(name) + " appears twice");
            meta->MemberNames.push_back(std::move(name));
            meta->Members.push_back({{}, member});
        }
        for (auto& m : meta->Members) {
            std::size_t at = m_In.Pos();
            auto kind = static_cast<BinaryType>(m_In.U8("the member types"));
            // A byte that stands for no known kind also fails here, because it equals none the
            // schema holds.
            if (kind != m.Schema->Type.Kind)
                m_In.Fail(at, "member " + Quote(m.Schema->Name) + " has binary type " +
                                  std::to_string(static_cast<unsigned>(kind)) + ", expected " + KindName(m.Schema->Type.Kind));
            m.Type.Kind = kind;
        }
        for (auto& m : meta->Members) {
            std::size_t at = m_In.Pos();
            const MemberType& expected = m.Schema->Type;
            switch (m.Type.Kind) {
            case BinaryType::Primitive: {
                auto p = static_cast<PrimitiveType>(m_In.U8("the member types"));
                if (p != expected.Primitive)
                    m_In.Fail(at, "member " + Quote(m.Schema->Name) + " has primitive type " +
                                      std::to_string(static_cast<unsigned>(p)) + ", expected " +
                                      std::to_string(static_cast<unsigned>(expected.Primitive)));
                m.Type.Primitive = p;
                break;
            }
            case BinaryType::String: break;
            case BinaryType::SystemClass:
            case BinaryType::Class: {
                m.Type.ClassName = m_In.Text("a member's class name");
                if (m.Type.ClassName != expected.ClassName)
                    m_In.Fail(at, "member " + Quote(m.Schema->Name) + " has class " + Quote(m.Type.ClassName) + ", expected " +
                                      Quote(expected.ClassName));
                if (m.Type.Kind == BinaryType::Class) {
                    // Taken in a statement of its own: the order in which arguments are evaluated
                    // is unspecified, and reading the id moves the cursor.
                    std::size_t libraryAt = m_In.Pos();
                    const auto& library = Library(libraryAt, m_In.I32("a member's library id"));
                    // Only the part before the comma counts: "Lib, Version=1" and "Lib, Version=2"
                    // both match an expected "Lib". The full name is what gets stored.
                    if (SimpleLibraryName(library.Name) != expected.LibraryName)
                        m_In.Fail(libraryAt, "member " + Quote(m.Schema->Name) + " names library " + Quote(library.Name) +
                                                 ", expected " + Quote(expected.LibraryName));
                    m.Type.LibraryName = library.Name;
                }
                break;
            }
            default: break; // the schema holds no other kinds
            }
        }
        // A system class has no library id in the stream. Its LibraryName stays empty, which is
        // how Run recognises and refuses it as the root.
        if (!system) {
            std::size_t at = m_In.Pos();
            const auto& library = Library(at, m_In.I32("a class record's library id"));
            if (SimpleLibraryName(library.Name) != schema.LibrarySimpleName)
                m_In.Fail(at, "class " + Quote(meta->Name) + " comes from library " + Quote(library.Name) + ", expected " +
                                  Quote(schema.LibrarySimpleName));
            meta->LibraryName = library.Name;
        }
        return meta;
    }

    // Works once all ids are known, so a reference may also name an object that came later or the
    // one that holds it.
    void ResolveFixups() {
        for (const auto& fix : m_Fixups) {
            Member& member = fix.Target->Members[fix.Member];
            auto it = m_Ids.find(fix.Id);
            if (it == m_Ids.end())
                m_In.Fail(fix.Offset, "member " + Quote(member.Name) + " refers to id " + std::to_string(fix.Id) +
                                          ", which the stream does not contain");
            if (member.Type.Kind == BinaryType::String) {
                auto* text = std::get_if<StringPtr>(&it->second);
                if (!text)
                    m_In.Fail(fix.Offset, "member " + Quote(member.Name) + " refers to id " + std::to_string(fix.Id) +
                                              ", which is not a string");
                // The pointer is shared, not the text copied, so all uses of this id see one
                // string object.
                member.Value = *text;
            } else {
                // Only Class members get here, since MemberStep refuses references for system
                // classes. The target must have exactly the declared class name.
                auto* object = std::get_if<ObjectEntry>(&it->second);
                if (!object || object->Meta->Name != member.Type.ClassName)
                    m_In.Fail(fix.Offset, "member " + Quote(member.Name) + " refers to id " + std::to_string(fix.Id) +
                                              ", which is not a " + Quote(member.Type.ClassName));
                member.Value = object->Object;
            }
        }
    }

    Cursor m_In;
    const Schema& m_Schema;
    // Holds a shared pointer to each object and string read, which keeps the bare pointers in
    // m_Stack and m_Fixups valid.
    std::unordered_map<std::int32_t, Entry> m_Ids;
    // The innermost open object is last; empty means the top level.
    std::vector<Frame> m_Stack;
    std::vector<Fixup> m_Fixups;
};

} // namespace

// Each call builds its own reader, so nothing carries over from one stream to the next.
ReadResult Read(std::span<const std::uint8_t> bytes, const Schema& schema) { return StreamReader(bytes, schema).Run(); }

} // namespace Nrbf
