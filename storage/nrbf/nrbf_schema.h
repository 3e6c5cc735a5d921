#pragma once

// The allow-list a reader decodes against: the only classes it will build, and for each the exact
// set of members with their types. Anything else in a stream is an error.

#include "storage/nrbf/nrbf_object.h"

#include <string>
#include <string_view>
#include <vector>

namespace Nrbf {

struct MemberSchema {
    std::string Name;
    MemberType Type; // for a Class member, LibraryName holds the library's simple name
    bool Nullable = false;
};

struct ClassSchema {
    std::string Name;
    // Simple name of the library that holds the class; empty for a system class.
    std::string LibrarySimpleName;
    std::vector<MemberSchema> Members;

    bool IsSystemClass() const { return LibrarySimpleName.empty(); }
    const MemberSchema* Find(std::string_view member) const;
};

struct Schema {
    std::vector<ClassSchema> Classes;
    // Class names the root object may have; empty means any class of the schema.
    std::vector<std::string> RootClasses;

    const ClassSchema* Find(std::string_view className) const;
};

} // namespace Nrbf
