#pragma once

// The writer of record-file streams, byte for byte as the .NET binary serializer frames them:
// header with RootId 1; one id counter in the order things are met (root 1, then the library,
// strings and referenced objects the next value, inline system-class values the negated next
// value); class-with-id records for a class already described; a member reference for a string
// or object met a second time, and for every empty string after the first (.NET's empty string
// is one object); referenced objects written after the current one, in the order
// they were first referenced; then the message end. Pure function; any thread.

#include "storage/nrbf/nrbf_object.h"

#include <cstdint>
#include <vector>

namespace Nrbf {

// Throws std::invalid_argument when a member's value does not fit its declared type.
std::vector<std::uint8_t> Write(const Object& root);

} // namespace Nrbf
