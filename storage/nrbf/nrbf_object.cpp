/*
 * Name lookups over the member and class lists, done by linear search in which the first match
 * wins, and the trimming of a full library name to its simple part.
 */
#include "storage/nrbf/nrbf_object.h"
#include "storage/nrbf/nrbf_schema.h"

namespace Nrbf {

const Member* Object::Find(std::string_view name) const {
    for (const auto& member : Members)
        if (member.Name == name) return &member;
    return nullptr;
}

std::string_view SimpleLibraryName(std::string_view fullName) {
    auto comma = fullName.find(',');
    // With no comma, find gives npos and substr keeps the whole name.
    auto simple = fullName.substr(0, comma);
    while (!simple.empty() && simple.back() == ' ') simple.remove_suffix(1);
    return simple;
}

const MemberSchema* ClassSchema::Find(std::string_view member) const {
    for (const auto& m : Members)
        if (m.Name == member) return &m;
    return nullptr;
}

const ClassSchema* Schema::Find(std::string_view className) const {
    for (const auto& c : Classes)
        if (c.Name == className) return &c;
    return nullptr;
}

} // namespace Nrbf
