#pragma once

// EXT_meshopt_compression, decoded before TinyGLTF reads the package: TinyGLTF knows nothing of
// the extension and refuses the URI-less "fallback" buffers that such files carry in place of the
// uncompressed data.
//
// DecodeMeshoptViews decodes every compressed buffer view with meshoptimizer (mode ATTRIBUTES,
// TRIANGLES or INDICES; filter NONE, OCTAHEDRAL, QUATERNION or EXPONENTIAL), appends the decoded
// bytes to the binary chunk, points each such view at them (the extension removed), drops the
// fallback buffers that nothing refers to any more (renumbering the others), takes the extension
// out of extensionsUsed and extensionsRequired, and gives back the rewritten .glb. The compressed
// data must lie in the binary chunk (buffer 0), as exporters (gltfpack) write it.
//
// Every field is checked before anything is allocated (the package is outside input), and the
// decoded bytes are charged to the load's DecodeBudget. Any thread; pure.

#include "platform/bundle/decode_budget.h"
#include "platform/bundle/gltf_template_loader.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Platform {

// What is wrong with a package's compressed data, naming the buffer view ("buffer view 3: ...").
// `Package` is the package's name as the load reports it (the default scene's name, or the
// fallback name), since the model has not been read yet when this is thrown.
class MeshoptError : public PackageError {
public:
    MeshoptError(std::string package, const std::string& what) : PackageError(what), Package(std::move(package)) {}
    std::string Package;
};

// The rewritten .glb when `glb` is a glTF binary whose JSON uses EXT_meshopt_compression;
// nullopt otherwise, or when the container or its JSON cannot be read (TinyGLTF then reports
// that), after one search of the JSON chunk for the extension's name and without a copy.
// `fallbackName` names an unnamed default scene in messages. Throws MeshoptError (a budget
// overrun too, with DecodeBudget's message); without meshoptimizer in the build, always nullopt.
std::optional<std::vector<std::uint8_t>> DecodeMeshoptViews(std::span<const std::uint8_t> glb, DecodeBudget& budget,
                                                            const std::string& fallbackName);

} // namespace Platform
