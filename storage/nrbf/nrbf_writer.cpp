/*
 * Turns a graph of objects into one byte stream. Run writes the header and the root, then drains a
 * queue of objects that were referenced but not yet written, and closes with the end record.
 * WriteObject describes the class or points to an earlier description, then hands each member to
 * WriteValue, which writes the value in place or writes a reference and queues the target. All
 * steps share one id counter and the maps of what has been met, so the order in which ids are
 * drawn is part of the output.
 */
#include "storage/nrbf/nrbf_writer.h"

#include <bit>
#include <cstring>
#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace Nrbf {

namespace {

// Holds the state of a single stream; nothing resets the counter or the maps, so Write makes a
// fresh one each time. The addresses kept in m_Ids and m_Pending are not owned: the graph must
// stay alive and unchanged until Run returns.
class StreamWriter {
public:
    std::vector<std::uint8_t> Run(const Object& root) {
        // This must be the first id drawn, because the header and the call below state 1 outright.
        // Registering the root now also turns a member that points back to it into a reference.
        m_Ids[&root] = Next();
        Byte(static_cast<std::uint8_t>(RecordType::SerializedStreamHeader));
        I32(1);  // RootId
        I32(-1); // HeaderId
        I32(1);  // MajorVersion
        I32(0);  // MinorVersion
        WriteObject(root, 1);
        // Writing one object may queue more, so this runs until the queue is empty. A long chain
        // of Class members therefore costs no call depth.
        while (!m_Pending.empty()) {
            const Object* next = m_Pending.front();
            m_Pending.pop_front();
            WriteObject(*next, m_Ids.at(next));
        }
        Byte(static_cast<std::uint8_t>(RecordType::MessageEnd));
        return std::move(m_Out);
    }

private:
    // Hands out 1, 2, 3 and so on. The limit is tested before the increment, which would otherwise
    // overflow a signed integer.
    std::int32_t Next() {
        if (m_Counter == INT32_MAX) throw std::invalid_argument("too many objects for one stream");
        return m_Counter++;
    }

    void Byte(std::uint8_t b) { m_Out.push_back(b); }
    void I32(std::int32_t v) { Raw(&v, 4); }
    void Raw(const void* p, std::size_t n) {
        // The format is little-endian; so is every machine this builds for.
        static_assert(std::endian::native == std::endian::little);
        auto* b = static_cast<const std::uint8_t*>(p);
        m_Out.insert(m_Out.end(), b, b + n);
    }
    // The length goes first, seven bits per byte with the low bits leading, and the high bit says
    // that another byte follows: 300 becomes AC 02. The loop tests at its end so that an empty
    // string still writes its single 0 byte.
    void String(std::string_view s) {
        if (s.size() > static_cast<std::size_t>(INT32_MAX)) throw std::invalid_argument("string too long");
        auto n = static_cast<std::uint32_t>(s.size());
        do {
            std::uint8_t b = n & 0x7F;
            n >>= 7;
            if (n) b |= 0x80;
            Byte(b);
        } while (n);
        Raw(s.data(), s.size());
    }

    // Writes a library record on first use and returns the known id after that. Since it may emit
    // a whole record, call it only between records.
    std::int32_t Library(const std::string& name) {
        auto it = m_Libraries.find(name);
        if (it != m_Libraries.end()) return it->second;
        auto id = Next();
        Byte(static_cast<std::uint8_t>(RecordType::BinaryLibrary));
        I32(id);
        String(name);
        m_Libraries.emplace(name, id);
        return id;
    }

    // Writes a class record (full description the first time a class is met, class-with-id after)
    // and then its member values.
    void WriteObject(const Object& object, std::int32_t id) {
        // The lookup is by class name alone and the short record carries no member list, so
        // objects of one class must have the same members in the same order as the first one
        // written.
        auto known = m_Metadata.find(object.ClassName);
        if (known != m_Metadata.end()) {
            Byte(static_cast<std::uint8_t>(RecordType::ClassWithId));
            I32(id);
            I32(known->second);
        } else {
            std::int32_t libraryId = 0;
            if (!object.IsSystemClass()) libraryId = Library(object.LibraryName);
            // These records cannot sit inside the class record, so they are written before it
            // starts. The at() call below relies on every library being registered here.
            for (const auto& m : object.Members)
                if (m.Type.Kind == BinaryType::Class) Library(m.Type.LibraryName);
            Byte(static_cast<std::uint8_t>(object.IsSystemClass() ? RecordType::SystemClassWithMembersAndTypes
                                                                  : RecordType::ClassWithMembersAndTypes));
            I32(id);
            String(object.ClassName);
            I32(static_cast<std::int32_t>(object.Members.size()));
            // Names, kinds and extra type details form three separate runs in the same member
            // order. A String member adds nothing to the third.
            for (const auto& m : object.Members) String(m.Name);
            for (const auto& m : object.Members) Byte(static_cast<std::uint8_t>(m.Type.Kind));
            for (const auto& m : object.Members) {
                switch (m.Type.Kind) {
                case BinaryType::Primitive: Byte(static_cast<std::uint8_t>(m.Type.Primitive)); break;
                case BinaryType::String: break;
                case BinaryType::SystemClass: String(m.Type.ClassName); break;
                case BinaryType::Class:
                    String(m.Type.ClassName);
                    I32(m_Libraries.at(m.Type.LibraryName));
                    break;
                default: throw std::invalid_argument("member " + m.Name + ": unsupported binary type");
                }
            }
            if (!object.IsSystemClass()) I32(libraryId);
            // The id keeps its sign. With root 1 and library 2, a first inline value is written as
            // -3, and a second of the same class as -4 with -3 naming its description.
            m_Metadata.emplace(object.ClassName, id);
        }
        for (const auto& m : object.Members) WriteValue(m);
    }

    // The declared type picks the case and the value must hold exactly the matching alternative;
    // nothing is converted, so a 16-bit value in an Int32 member throws. Primitives carry no
    // record byte, as the class description already gives their type.
    void WriteValue(const Member& m) {
        auto mismatch = [&] { return std::invalid_argument("member " + m.Name + ": value does not fit its type"); };
        switch (m.Type.Kind) {
        case BinaryType::Primitive:
            switch (m.Type.Primitive) {
            case PrimitiveType::Int32:
                if (auto* v = std::get_if<std::int32_t>(&m.Value)) return Raw(v, 4);
                break;
            case PrimitiveType::Int16:
                if (auto* v = std::get_if<std::int16_t>(&m.Value)) return Raw(v, 2);
                break;
            case PrimitiveType::Single:
                if (auto* v = std::get_if<float>(&m.Value)) return Raw(v, 4);
                break;
            case PrimitiveType::DateTime:
                if (auto* v = std::get_if<DateTime>(&m.Value)) return Raw(&v->Raw, 8);
                break;
            default: break;
            }
            throw mismatch();
        case BinaryType::String: {
            if (std::holds_alternative<Null>(m.Value)) return Byte(static_cast<std::uint8_t>(RecordType::ObjectNull));
            auto* s = std::get_if<StringPtr>(&m.Value);
            if (!s) throw mismatch();
            if (!*s) return Byte(static_cast<std::uint8_t>(RecordType::ObjectNull));
            // The search is by address, not by text, so equal strings in separate objects get a
            // record each. Empty strings are the exception handled next.
            if (auto it = m_Ids.find(s->get()); it != m_Ids.end()) return Reference(it->second);
            // .NET has one empty string object, so every empty string after the first is a
            // reference to it.
            if ((*s)->empty() && m_EmptyStringId != 0) return Reference(m_EmptyStringId);
            auto id = Next();
            m_Ids[s->get()] = id;
            if ((*s)->empty()) m_EmptyStringId = id;
            Byte(static_cast<std::uint8_t>(RecordType::BinaryObjectString));
            I32(id);
            String(**s);
            return;
        }
        case BinaryType::SystemClass: {
            auto* o = std::get_if<ObjectPtr>(&m.Value);
            // Such a value cannot be absent, so a null pointer is a mismatch here, unlike in the
            // String and Class cases.
            if (!o || !*o || (*o)->ClassName != m.Type.ClassName || !(*o)->IsSystemClass()) throw mismatch();
            // A value type has no identity: written inline every time, under a negative id.
            WriteObject(**o, -Next());
            return;
        }
        case BinaryType::Class: {
            if (std::holds_alternative<Null>(m.Value)) return Byte(static_cast<std::uint8_t>(RecordType::ObjectNull));
            auto* o = std::get_if<ObjectPtr>(&m.Value);
            if (!o) throw mismatch();
            if (!*o) return Byte(static_cast<std::uint8_t>(RecordType::ObjectNull));
            if ((*o)->ClassName != m.Type.ClassName || (*o)->IsSystemClass()) throw mismatch();
            if (auto it = m_Ids.find(o->get()); it != m_Ids.end()) return Reference(it->second);
            // The id is fixed at the first reference although the object is written later.
            // Registering it now keeps a shared object from being queued twice and lets cycles
            // end.
            auto id = Next();
            m_Ids[o->get()] = id;
            m_Pending.push_back(o->get());
            return Reference(id);
        }
        default: throw std::invalid_argument("member " + m.Name + ": unsupported binary type");
        }
    }

    void Reference(std::int32_t id) {
        Byte(static_cast<std::uint8_t>(RecordType::MemberReference));
        I32(id);
    }

    std::vector<std::uint8_t> m_Out;
    std::int32_t m_Counter = 1;
    // 0 means that no empty string has been written yet; ids start at 1, so it cannot clash with a
    // real one.
    std::int32_t m_EmptyStringId = 0;
    // Strings and objects share this map because they draw from the same ids.
    std::unordered_map<const void*, std::int32_t> m_Ids;
    std::map<std::string, std::int32_t> m_Libraries;
    std::map<std::string, std::int32_t> m_Metadata;
    std::deque<const Object*> m_Pending;
};

} // namespace

// Only the root's kind is checked up front. A bad member throws midway, and the partial output is
// dropped with the writer.
std::vector<std::uint8_t> Write(const Object& root) {
    if (root.IsSystemClass()) throw std::invalid_argument("the root of a stream must be a library class");
    return StreamWriter().Run(root);
}

} // namespace Nrbf
