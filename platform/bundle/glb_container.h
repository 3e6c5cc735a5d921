#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace Platform {

// The glTF binary container: the 12-byte header, the JSON chunk padded with spaces and, when
// there are bytes, the BIN chunk padded with zeros. Throws std::length_error when the whole would
// not fit the format's 32-bit length.
std::vector<std::uint8_t> GlbContainer(std::string json, std::vector<std::uint8_t> bin);

} // namespace Platform
