#pragma once

// The reader of record-file streams. It is the safe form of a deserializer:
// - it builds only the classes of the schema it is given, each with exactly the schema's members;
// - every malformed stream fails with a FormatError that names the byte offset;
// - it allocates nothing the input does not justify (a length is at most 5 bytes and never larger
//   than the bytes left; counts are checked against the schema before anything is reserved);
// - it rejects id 0, ids used twice, references to ids that never appear, references to an object
//   of the wrong class, and record types outside the supported subset;
// - it never recurses on the input (nesting is an explicit stack) and never reads out of bounds.
// Bytes after the message end record are ignored. Pure function; any thread.

#include "storage/nrbf/nrbf_object.h"
#include "storage/nrbf/nrbf_schema.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace Nrbf {

class FormatError : public std::runtime_error {
public:
    FormatError(std::size_t offset, const std::string& what);
    std::size_t Offset() const { return m_Offset; }
    // The description without the offset.
    const std::string& Reason() const { return m_Reason; }

private:
    std::size_t m_Offset;
    std::string m_Reason;
};

struct ReadResult {
    ObjectPtr Root;
    // Offset of the first byte after the message end record.
    std::size_t EndOffset = 0;
};

// Decodes one stream from the start of `bytes`. Throws FormatError.
ReadResult Read(std::span<const std::uint8_t> bytes, const Schema& schema);

} // namespace Nrbf
