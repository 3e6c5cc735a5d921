#pragma once

// The bytes of a glTF buffer view, checked against its buffer before anything reads them: views
// come from the package, so an offset or length may point anywhere. Any thread.

#include "platform/bundle/gltf_namespace.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tinygltf {
struct Model;
}

namespace Platform {

struct ViewRange {
    int Buffer = -1;
    std::size_t Offset = 0;
    std::size_t Length = 0;
    std::size_t Stride = 0; // 0: tightly packed
};

// Buffer view `view` of `model`, whose buffer b holds bufferSizes[b] bytes. Throws PackageError
// "<what>: buffer view N does not exist" or "<what>: buffer view N (bytes O to E) runs past
// buffer B (S bytes)".
ViewRange CheckView(const tinygltf::Model& model, int view, std::span<const std::size_t> bufferSizes, const std::string& what);

// The same without a message: empty where CheckView would throw, so that a caller spells out
// `what` only for a view that fails.
std::optional<ViewRange> ViewWithin(const tinygltf::Model& model, int view, std::span<const std::size_t> bufferSizes);

// The same against the model's own buffers, as the bytes themselves.
std::span<const std::uint8_t> ViewBytes(const tinygltf::Model& model, int view, const std::string& what);

} // namespace Platform
