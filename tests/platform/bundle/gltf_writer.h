/*
 * Bytes go into one growing vector while a JSON document records where they lie, and Glb() joins
 * the two into a single GLB container. A test calls View first, hands the returned index to
 * Accessor, then writes meshes, nodes and scenes into Json itself. Both members are public, so a
 * test can also alter them at will before Glb(), which works on copies and can be called again.
 * Base64 is for buffers that sit in a data URI instead of the binary chunk.
 */
#pragma once

// A small writer of glTF files for tests, in the shapes exporters write: a JSON document plus one
// binary chunk that the test fills with views.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace BundleTest {

struct GltfFile {
    nlohmann::json Json = {{"asset", {{"version", "2.0"}, {"generator", "test exporter"}}}};
    std::vector<std::uint8_t> Bin;

    // Appends `bytes` (4-byte aligned) as a buffer view; returns its index.
    int View(const void* data, std::size_t bytes, int stride = 0) {
        while (Bin.size() % 4 != 0) Bin.push_back(0);
        // The offset is taken after the padding and before the insert: with 6 bytes in Bin, two
        // zeros are added and the view starts at 8.
        nlohmann::json view = {{"buffer", 0}, {"byteOffset", Bin.size()}, {"byteLength", bytes}};
        if (stride) view["byteStride"] = stride;
        const auto* p = static_cast<const std::uint8_t*>(data);
        Bin.insert(Bin.end(), p, p + bytes);
        // Indexing a missing key gives null, and push_back turns null into an array, so the first
        // view needs no setup.
        Json["bufferViews"].push_back(view);
        return static_cast<int>(Json["bufferViews"].size() - 1);
    }
    template <class T>
    int View(const std::vector<T>& items, int stride = 0) {
        return View(items.data(), items.size() * sizeof(T), stride);
    }

    int Accessor(int view, int componentType, std::size_t count, const char* type, std::size_t byteOffset = 0) {
        nlohmann::json a = {{"bufferView", view}, {"componentType", componentType}, {"count", count}, {"type", type}};
        if (byteOffset) a["byteOffset"] = byteOffset;
        Json["accessors"].push_back(a);
        return static_cast<int>(Json["accessors"].size() - 1);
    }

    std::vector<std::uint8_t> Glb() const {
        nlohmann::json json = Json;
        // Buffer 0 is the binary chunk; buffers after it (a test's own) are kept.
        if (!Bin.empty()) json["buffers"][0] = nlohmann::json{{"byteLength", Bin.size()}};
        std::string text = json.dump();
        while (text.size() % 4 != 0) text += ' ';
        std::vector<std::uint8_t> bin = Bin;
        while (bin.size() % 4 != 0) bin.push_back(0);
        std::vector<std::uint8_t> out;
        // Writes the low byte first whatever the host's byte order: 2 becomes 02 00 00 00.
        auto u32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        out.insert(out.end(), {'g', 'l', 'T', 'F'});
        u32(2);
        // Header, JSON chunk header and text, then the optional binary chunk. Both sizes include
        // their padding: 100 bytes of text and 288 of data give 12 + 8 + 100 + 8 + 288 = 416.
        u32(static_cast<std::uint32_t>(12 + 8 + text.size() + (bin.empty() ? 0 : 8 + bin.size())));
        u32(static_cast<std::uint32_t>(text.size()));
        u32(0x4E4F534A);
        out.insert(out.end(), text.begin(), text.end());
        if (!bin.empty()) {
            u32(static_cast<std::uint32_t>(bin.size()));
            u32(0x004E4942);
            out.insert(out.end(), bin.begin(), bin.end());
        }
        return out;
    }
};

constexpr int k_Float = 5126, k_UShort = 5123, k_UInt = 5125, k_UByte = 5121;

// Three bytes become four characters of 6 bits each. A short last group is filled with zero bits
// and '=': the single byte 0x4D gives "TQ==".
inline std::string Base64(const std::vector<std::uint8_t>& bytes) {
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= bytes[i + 2];
        out += k[(v >> 18) & 63];
        out += k[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? k[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? k[v & 63] : '=';
    }
    return out;
}

} // namespace BundleTest
