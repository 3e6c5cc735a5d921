/*
 * Turns a buffer view index into a range of bytes after checking the view, its buffer and its
 * extent, in that order. One check throws and its twin returns empty; the byte accessor measures
 * the model's own buffers and relies on the throwing one.
 */
#include "platform/bundle/view_bytes.h"

#include "platform/bundle/gltf.h"
#include "platform/bundle/gltf_template_loader.h"

#include <fmt/format.h>

#include <vector>

namespace Platform {

ViewRange CheckView(const tinygltf::Model& model, int view, std::span<const std::size_t> bufferSizes, const std::string& what) {
    if (view < 0 || static_cast<std::size_t>(view) >= model.bufferViews.size())
        throw PackageError(fmt::format("{}: buffer view {} does not exist", what, view));
    const tinygltf::BufferView& v = model.bufferViews[static_cast<std::size_t>(view)];
    if (v.buffer < 0 || static_cast<std::size_t>(v.buffer) >= bufferSizes.size())
        throw PackageError(fmt::format("{}: buffer view {}: buffer {} does not exist", what, view, v.buffer));
    // The offset is compared first, so the subtraction after it cannot wrap. For 100 bytes, offset
    // 90 with length 20 fails (20 > 10), while offset 100 with length 0 passes as an empty view.
    const std::size_t size = bufferSizes[static_cast<std::size_t>(v.buffer)];
    // Both values are below 2^64 and at most one is large, so the sum is checked without wrapping.
    if (v.byteOffset > size || v.byteLength > size - v.byteOffset)
        throw PackageError(fmt::format("{}: buffer view {} (bytes {} to {}) runs past buffer {} ({} bytes)", what, view,
                                       v.byteOffset, static_cast<unsigned long long>(v.byteOffset) + v.byteLength, v.buffer,
                                       size));
    // The stride is handed on as the model gives it; the checks above cover offset and length
    // alone.
    return {v.buffer, v.byteOffset, v.byteLength, v.byteStride};
}

// Repeats the conditions of CheckView, so a change to one must be made in both or they will
// disagree about a view.
std::optional<ViewRange> ViewWithin(const tinygltf::Model& model, int view, std::span<const std::size_t> bufferSizes) {
    if (view < 0 || static_cast<std::size_t>(view) >= model.bufferViews.size()) return std::nullopt;
    const tinygltf::BufferView& v = model.bufferViews[static_cast<std::size_t>(view)];
    if (v.buffer < 0 || static_cast<std::size_t>(v.buffer) >= bufferSizes.size()) return std::nullopt;
    const std::size_t size = bufferSizes[static_cast<std::size_t>(v.buffer)];
    if (v.byteOffset > size || v.byteLength > size - v.byteOffset) return std::nullopt;
    return ViewRange{v.buffer, v.byteOffset, v.byteLength, v.byteStride};
}

std::span<const std::uint8_t> ViewBytes(const tinygltf::Model& model, int view, const std::string& what) {
    std::vector<std::size_t> sizes;
    sizes.reserve(model.buffers.size());
    // Pushed in buffer order, so that sizes[b] belongs to model.buffers[b] and the checked index
    // fits both.
    for (const auto& b : model.buffers) sizes.push_back(b.data.size());
    const ViewRange r = CheckView(model, view, sizes, what);
    // Points into the model's storage without copying: the span is valid only while the model
    // lives and that buffer's data is not resized.
    return {model.buffers[static_cast<std::size_t>(r.Buffer)].data.data() + r.Offset, r.Length};
}

} // namespace Platform
