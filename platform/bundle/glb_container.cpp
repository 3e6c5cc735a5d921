/*
 * Assembles one package in memory; both chunks are padded first, because the lengths written ahead
 * of them count the padding.
 */
#include "platform/bundle/glb_container.h"

namespace Platform {

std::vector<std::uint8_t> GlbContainer(std::string json, std::vector<std::uint8_t> bin) {
    while (json.size() % 4 != 0) json += ' ';
    while (bin.size() % 4 != 0) bin.push_back(0);
    // 5 bytes of JSON pad to 8, and with no BIN chunk the total is 12 + 8 + 8 = 28.
    const std::uint64_t total = 12 + 8 + json.size() + (bin.empty() ? 0 : 8 + bin.size());
    if (total > 0xFFFFFFFFull) throw std::length_error("the package would be larger than 4 GiB");
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(total));
    // Lowest byte first whatever the host's byte order: 2 is written as 02 00 00 00.
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    u32(0x46546C67); // "glTF"
    u32(2);
    u32(static_cast<std::uint32_t>(total));
    u32(static_cast<std::uint32_t>(json.size()));
    u32(0x4E4F534A); // "JSON"
    out.insert(out.end(), json.begin(), json.end());
    if (!bin.empty()) {
        u32(static_cast<std::uint32_t>(bin.size()));
        u32(0x004E4942); // "BIN\0"
        out.insert(out.end(), bin.begin(), bin.end());
    }
    return out;
}

} // namespace Platform
