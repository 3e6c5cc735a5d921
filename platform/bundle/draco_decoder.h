#pragma once

// KHR_draco_mesh_compression data decoded with Debian's libdraco, with the decoded size charged
// to the load's budget before Draco allocates it: the face and vertex counts are read from the
// connectivity header before the connectivity is decoded, and every attribute's size (its point
// count times its components, whatever glTF name it has or lacks) before the attributes are.
// A small stream that describes a huge mesh is refused without being decoded. Any thread.

#include "platform/bundle/decode_budget.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Platform {

struct DracoPrimitive {
    struct Attribute {
        int Components = 0;
        std::shared_ptr<const std::vector<float>> Values; // Components per point; normalized integers as 0..1 (or -1..1)
        bool Integers = false;                            // the stream holds integers, not normalized: Values are them
    };
    std::uint32_t Points = 0;
    // Sequential encoding keeps the points in the order they were given; edgebreaker renumbers
    // them as it walks the surface.
    bool KeepsPointOrder = false;
    std::vector<std::uint32_t> Indices;          // three per face, each below Points
    std::map<std::string, Attribute> Attributes; // by glTF attribute name
};

// `attributes` maps glTF attribute names to Draco unique ids, as the extension gives them.
// Throws PackageError "<where>: <reason>".
DracoPrimitive DecodeDraco(std::span<const std::uint8_t> bytes, const std::map<std::string, int>& attributes,
                           DecodeBudget& budget, const std::string& where);

} // namespace Platform
