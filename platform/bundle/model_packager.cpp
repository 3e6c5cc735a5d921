/*
 * Turns a .gltf or .glb model into a single .glb that carries its buffers and images inside.
 * PackageModel parses the JSON, joins the buffers into one binary chunk, moves the buffer views to
 * match, and then appends the images that have a URI. The order matters: views can be moved only
 * once the offsets are known, and the new buffer list is written only when the chunk has its final
 * size. The optional description is applied last, to the checked default scene, and Container puts
 * JSON and chunk together. What the checks here refuse is thrown as PackageDescriptionError.
 */
#include "platform/bundle/model_packager.h"

#include "platform/bundle/asset_bundle.h"
#include "platform/bundle/glb_container.h"
#include "platform/bundle/gltf_template_loader.h"

#include <cstring>
#include <map>

namespace Platform {

namespace {

using nlohmann::json;

[[noreturn]] void Fail(const std::string& what) { throw PackageDescriptionError(what); }

// Copied with memcpy because `at` need not be aligned in memory. There is no bounds check: the
// caller makes sure that 4 bytes follow `at`.
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Decodes both the standard alphabet and the URL one (- and _ for + and /). Decoding ends at the
// first '=', and missing padding is accepted. White space is refused like any other foreign
// character.
std::vector<std::uint8_t> Base64(std::string_view text, const std::string& where) {
    std::vector<std::uint8_t> out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+' || c == '-')
            v = 62;
        else if (c == '/' || c == '_')
            v = 63;
        else if (c == '=')
            break;
        else
            Fail(where + ": the data URI is not base64");
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        // `count` is the number of bits not yet written, and a byte goes out as soon as there are
        // 8. For "TQ==", T is 19 and Q is 16: after Q `bits` is 19 * 64 + 16 = 1232 and `count` is
        // 12, then 4, so 1232 >> 4 = 77 is written, the letter M. The 4 bits left over are
        // dropped. Older bits stay in `bits`, and the cast to a byte cuts them off.
        if ((count += 6) >= 8) {
            count -= 8;
            out.push_back(static_cast<std::uint8_t>(bits >> count));
        }
    }
    return out;
}

// The bytes a URI stands for, and the data URI's media type.
std::vector<std::uint8_t> Resolve(const std::string& uri, const ModelFileReader& readBeside, const std::string& where,
                                  std::string* mime = nullptr) {
    if (uri.rfind("data:", 0) == 0) {
        const auto comma = uri.find(',');
        // For "data:image/png;base64,TQ==" the header is "image/png;base64" and the media type
        // "image/png". Without a comma the header is empty and the test below refuses the URI.
        const std::string header = uri.substr(5, comma == std::string::npos ? 0 : comma - 5);
        if (comma == std::string::npos || header.find(";base64") == std::string::npos)
            Fail(where + ": only base64 data URIs are read");
        // Written for data URIs only: for a file, `mime` keeps what the caller put there.
        if (mime) *mime = header.substr(0, header.find(';'));
        return Base64(std::string_view(uri).substr(comma + 1), where);
    }
    // The reader gets the decoded name, so "my%20mesh.bin" is asked for as "my mesh.bin".
    return readBeside(PercentDecodedUri(uri));
}

// Judged by the ending alone, in either case of letters; other endings give an empty string, which
// the caller refuses unless a data URI's own type replaces it.
std::string MimeOf(const std::string& uri) {
    auto lower = uri;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.ends_with(".png")) return "image/png";
    if (lower.ends_with(".jpg") || lower.ends_with(".jpeg")) return "image/jpeg";
    return {};
}

// Node index by path from the default scene's roots.
void CollectPaths(const json& gltf, int index, const std::string& path, std::map<std::string, int>& out, int depth) {
    // The depth limit ends the recursion when the children form a cycle, since no visited nodes
    // are recorded.
    if (depth > 128 || !gltf["nodes"].is_array() || index < 0 || index >= static_cast<int>(gltf["nodes"].size())) return;
    // emplace keeps the first entry: when siblings share a name, the path means the one listed
    // first.
    out.emplace(path, index);
    const json& node = gltf["nodes"][static_cast<std::size_t>(index)];
    if (!node.contains("children") || !node["children"].is_array()) return;
    for (const json& child : node["children"]) {
        if (!child.is_number_integer()) continue;
        const int c = child.get<int>();
        if (c < 0 || c >= static_cast<int>(gltf["nodes"].size())) continue;
        const json& childNode = gltf["nodes"][static_cast<std::size_t>(c)];
        const std::string name = childNode.value("name", std::string());
        // A nameless node goes by UnnamedNodeName of its index, so that it can still be addressed
        // by path.
        CollectPaths(gltf, c, path + "/" + (name.empty() ? UnnamedNodeName(c) : name), out, depth + 1);
    }
}

// Writes the description into the JSON: the name into the default scene, the rest into the extras
// of the nodes it addresses. PackageModel must have checked the scene index first, as it is used
// here unchecked.
void Attach(json& gltf, const json& description) {
    if (!description.is_object()) Fail("description: must be an object");
    // Unknown keys are errors, here and per node, so a misspelt one is reported and not silently
    // ignored.
    for (const auto& item : description.items())
        if (item.key() != "name" && item.key() != "nodes") Fail("description: unknown key \"" + item.key() + "\"");
    const int sceneIndex = gltf.value("scene", 0);
    json& scene = gltf["scenes"][static_cast<std::size_t>(sceneIndex)];
    if (description.contains("name")) {
        if (!description["name"].is_string() || description["name"].get<std::string>().empty())
            Fail("name: must be a non-empty text");
        scene["name"] = description["name"];
    }
    if (!description.contains("nodes")) return;
    const json& nodes = description["nodes"];
    if (!nodes.is_object()) Fail("nodes: must be an object of node paths");
    // Built anew from the default scene's roots, so a node that only another scene reaches has no
    // path here. Paths have no leading slash: a root "Body" with a child "Wheel" gives "Body" and
    // "Body/Wheel".
    std::map<std::string, int> paths;
    for (const json& root : scene.value("nodes", json::array())) {
        if (!root.is_number_integer()) continue;
        const int r = root.get<int>();
        if (r < 0 || !gltf["nodes"].is_array() || r >= static_cast<int>(gltf["nodes"].size())) continue;
        const std::string name = gltf["nodes"][static_cast<std::size_t>(r)].value("name", std::string());
        CollectPaths(gltf, r, name.empty() ? UnnamedNodeName(r) : name, paths, 0);
    }
    for (const auto& [path, attach] : nodes.items()) {
        const std::string where = "nodes[\"" + path + "\"]";
        auto it = paths.find(path);
        if (it == paths.end()) Fail(where + ": no node at this path in the model's default scene");
        if (!attach.is_object()) Fail(where + ": must be an object");
        json& node = gltf["nodes"][static_cast<std::size_t>(it->second)];
        // Extras may be any JSON value in glTF; one that is not an object is replaced, since keys
        // cannot be added to it.
        if (!node.contains("extras") || !node["extras"].is_object()) node["extras"] = json::object();
        json& extras = node["extras"];
        for (const auto& [key, value] : attach.items()) {
            if (key == "tag") {
                if (!value.is_string() || value.get<std::string>().empty()) Fail(where + ".tag: must be a non-empty text");
            } else if (key == "active") {
                if (!value.is_boolean()) Fail(where + ".active: must be true or false");
            } else if (key == "components") {
                if (!value.is_array()) Fail(where + ".components: must be a list");
                for (std::size_t i = 0; i < value.size(); ++i)
                    if (!value[i].is_object() || !value[i].contains("type") || !value[i]["type"].is_string())
                        Fail(where + ".components[" + std::to_string(i) + "]: must be an object with a \"type\" name");
            } else {
                Fail(where + ": unknown key \"" + key + "\" (tag, active or components)");
            }
            // Replaces the model's own value under the same key; its other extras stay.
            extras[key] = value;
        }
    }
}

constexpr const char* k_Meshopt = "EXT_meshopt_compression";

// A buffer that EXT_meshopt_compression marks as the place of decoded data, holding none itself.
bool IsMeshoptFallback(const json& buffer) {
    // A buffer with a URI has data of its own and never counts as a fallback, whatever its
    // extension says.
    if (buffer.contains("uri") || !buffer.contains("extensions") || !buffer["extensions"].is_object()) return false;
    const auto it = buffer["extensions"].find(k_Meshopt);
    return it != buffer["extensions"].end() && it->is_object() && it->contains("fallback") && (*it)["fallback"] == true;
}

std::vector<std::uint8_t> Container(const json& gltf, const std::vector<std::uint8_t>& bin) {
    try {
        // The chunk's length must already be the byteLength of buffer 0 in the JSON. A
        // length_error is passed on as PackageDescriptionError, so callers see the same type as
        // for the other refusals.
        return GlbContainer(gltf.dump(), bin);
    } catch (const std::length_error& e) {
        Fail(e.what());
    }
}

} // namespace

std::string PercentDecodedUri(const std::string& uri) {
    std::string out;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        // A '%' without two hex digits after it is kept as it stands: "100%" comes back unchanged,
        // "a%20b" as "a b". The digit test also keeps stoi from throwing.
        if (uri[i] == '%' && i + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
            out += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

std::vector<std::uint8_t> PackageModel(std::span<const std::uint8_t> model, const std::string& fileName,
                                       const ModelFileReader& readBeside, const nlohmann::json* description) {
    json gltf;
    std::span<const std::uint8_t> glbBin;
    // The kind is told from the first bytes; the file name's ending plays no part.
    const bool binary = model.size() >= 4 && std::memcmp(model.data(), "glTF", 4) == 0;
    if (binary) {
        // 20 bytes are the file header of 12 and the first chunk's header of 8. The reads below
        // and the subtraction from the size rely on this test.
        if (model.size() < 20) Fail("the .glb is truncated");
        // Tested before the chunk header, which a version 1 container lays out differently.
        if (U32(model, 4) == 1) Fail("glTF 1.0 is not supported");
        const std::uint32_t jsonLength = U32(model, 12);
        if (U32(model, 16) != 0x4E4F534A || jsonLength > model.size() - 20) Fail("the .glb has no readable JSON chunk");
        // With exceptions turned off, bad JSON gives a discarded value, which is caught below for
        // both kinds of file.
        gltf = json::parse(model.begin() + 20, model.begin() + 20 + jsonLength, nullptr, false);
        // Chunks begin at multiples of 4: a JSON length of 33 counts as 36, which puts the next
        // chunk's header at 56.
        const std::size_t binAt = 20 + ((jsonLength + 3) & ~3u);
        // The binary chunk is optional. Without one `glbBin` stays empty, and a first buffer that
        // relies on it fails if its byteLength is above 0.
        if (binAt + 8 <= model.size() && U32(model, binAt + 4) == 0x004E4942) {
            const std::uint32_t binLength = U32(model, binAt);
            if (binLength > model.size() - binAt - 8) Fail("the .glb's binary chunk is truncated");
            glbBin = model.subspan(binAt + 8, binLength);
        }
    } else {
        gltf = json::parse(model.begin(), model.end(), nullptr, false);
    }
    if (gltf.is_discarded() || !gltf.is_object()) Fail("the model is not glTF JSON");
    const std::string version = gltf.contains("asset") && gltf["asset"].is_object() ? gltf["asset"].value("version", "") : "";
    if (version.rfind('1', 0) == 0) Fail("glTF 1.0 is not supported");
    if (version.rfind("2.", 0) != 0) Fail("the model is not glTF 2.0 (asset.version \"" + version + "\")");

    // Every buffer with data goes into the one binary chunk; views keep their place within it.
    // EXT_meshopt_compression's fallback buffers hold no data (the viewer decodes the views into
    // them): they stay buffers of their own, after the chunk's.
    std::vector<std::uint8_t> bin;
    // `offsets` and `fallbackIndex` have one entry per source buffer, at the same index. A
    // `fallbackIndex` of -1 marks a buffer whose data is in the chunk.
    std::vector<std::size_t> offsets;
    std::vector<int> fallbackIndex;
    json fallbacks = json::array();
    const json buffers = gltf.value("buffers", json::array());
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        const std::string where = "buffers[" + std::to_string(i) + "]";
        const json& buffer = buffers[i];
        // Both entries are added before the cases below, so that the lists stay in step when a
        // fallback buffer leaves the loop early.
        offsets.push_back(0);
        fallbackIndex.push_back(-1);
        std::vector<std::uint8_t> data;
        if (buffer.contains("uri") && buffer["uri"].is_string()) {
            data = Resolve(buffer["uri"].get<std::string>(), readBeside, where);
        } else if (binary && i == 0) {
            data.assign(glbBin.begin(), glbBin.end());
        } else if (IsMeshoptFallback(buffer)) {
            // Counted from 1, as buffer 0 will be the chunk. Buffers of data, fallback, data,
            // fallback give -1, 1, -1, 2.
            fallbackIndex.back() = static_cast<int>(fallbacks.size()) + 1;
            fallbacks.push_back(buffer);
            continue;
        } else {
            Fail(where + ": has no data (no uri, and not the .glb's binary chunk)");
        }
        // Only byteLength bytes are taken; what a file or chunk holds beyond them, such as
        // padding, is left out.
        const auto length = buffer.value("byteLength", std::uint64_t{0});
        if (length > data.size())
            Fail(where + ": byteLength " + std::to_string(length) + " is more than its " + std::to_string(data.size()) +
                 " bytes");
        while (bin.size() % 8 != 0) bin.push_back(0);
        // Taken after the padding to a multiple of 8, which keeps the alignment that views had
        // within their buffer. After a first buffer of 10 bytes the second starts at 16, and a
        // view at byte 4 of it moves to byte 20 of the chunk.
        offsets.back() = bin.size();
        bin.insert(bin.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
    }
    // The place of data in the chunk: buffer 0 at the buffer's offset in it.
    auto relocate = [&](json& reference, const std::string& where) {
        // A missing index reads as -1 and is refused with those out of range.
        const int buffer = reference.value("buffer", -1);
        if (buffer < 0 || buffer >= static_cast<int>(offsets.size()))
            Fail(where + ": buffer " + std::to_string(buffer) + " does not exist");
        const int fallback = fallbackIndex[static_cast<std::size_t>(buffer)];
        // A fallback buffer moves whole, so only its number changes and the view's byteOffset
        // still holds.
        if (fallback >= 0) {
            reference["buffer"] = fallback;
            return;
        }
        reference["buffer"] = 0;
        reference["byteOffset"] = reference.value("byteOffset", std::uint64_t{0}) + offsets[static_cast<std::size_t>(buffer)];
    };
    if (gltf.contains("bufferViews")) {
        for (std::size_t v = 0; v < gltf["bufferViews"].size(); ++v) {
            const std::string where = "bufferViews[" + std::to_string(v) + "]";
            json& view = gltf["bufferViews"][v];
            relocate(view, where);
            // A compressed view has two places: its own, for the decoded data, and the one in the
            // extension, for the compressed bytes. Each is moved on its own, as they usually name
            // different buffers.
            if (view.contains("extensions") && view["extensions"].contains(k_Meshopt)) {
                json& compressed = view["extensions"][k_Meshopt];
                if (!compressed.is_object()) Fail(where + ".extensions." + k_Meshopt + ": must be an object");
                // Checked before the move, which would accept a fallback buffer here. An index
                // that is absent, negative or too large is left for `relocate` to report.
                const json source = compressed.value("buffer", json());
                if (source.is_number_unsigned() && source.get<std::uint64_t>() < fallbackIndex.size() &&
                    fallbackIndex[source.get<std::size_t>()] >= 0)
                    Fail(where + ": its compressed data lies in a fallback buffer, which holds none");
                relocate(compressed, where + ".extensions." + k_Meshopt);
            }
        }
    }
    // Image files and data URIs become views of the binary chunk.
    if (gltf.contains("images")) {
        // Has to come after the views were moved: the views added here already give places in the
        // chunk and would be shifted a second time. They go at the end of the list, so existing
        // view indices stay valid.
        for (std::size_t i = 0; i < gltf["images"].size(); ++i) {
            json& image = gltf["images"][i];
            if (!image.contains("uri")) continue;
            const std::string where = "images[" + std::to_string(i) + "]";
            if (!image["uri"].is_string()) Fail(where + ".uri: must be a text");
            const std::string uri = image["uri"].get<std::string>();
            // A guess from the ending, which stands for a file; for a data URI, Resolve overwrites
            // it with the stated type.
            std::string mime = MimeOf(uri);
            std::vector<std::uint8_t> data = Resolve(uri, readBeside, where, &mime);
            if (mime != "image/png" && mime != "image/jpeg")
                Fail(where + ": \"" + (uri.rfind("data:", 0) == 0 ? mime : uri) + "\" is not a PNG or JPEG image");
            while (bin.size() % 8 != 0) bin.push_back(0);
            gltf["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", data.size()}});
            bin.insert(bin.end(), data.begin(), data.end());
            if (!image.contains("name") && uri.rfind("data:", 0) != 0)
                image["name"] = PackageNameFromFile(PercentDecodedUri(uri));
            // glTF allows an image either a uri or a bufferView, not both, and a mimeType is
            // required with the latter.
            image.erase("uri");
            image["bufferView"] = gltf["bufferViews"].size() - 1;
            image["mimeType"] = mime;
        }
    }
    while (bin.size() % 4 != 0) bin.push_back(0);
    // Fallback buffers are numbered from 1, which is right only when the chunk takes place 0.
    if (bin.empty() && !fallbacks.empty()) Fail("the model's compressed buffer views have no data");
    // glTF allows no buffer of 0 bytes, so a model without data has no buffer list at all.
    if (bin.empty()) {
        gltf.erase("buffers");
    } else {
        // The length includes the padding to a multiple of 4 added above. The fallbacks follow in
        // the order in which they were numbered.
        gltf["buffers"] = json::array({{{"byteLength", bin.size()}}});
        for (const json& fallback : fallbacks) gltf["buffers"].push_back(fallback);
    }

    if (!gltf.contains("scenes") || !gltf["scenes"].is_array() || gltf["scenes"].empty()) Fail("the model has no scene");
    const int scene = gltf.value("scene", 0);
    // Without this, indexing past the end of a JSON array that is not const would add null scenes
    // to it.
    if (scene < 0 || scene >= static_cast<int>(gltf["scenes"].size()))
        Fail("the default scene " + std::to_string(scene) + " does not exist");
    json& defaultScene = gltf["scenes"][static_cast<std::size_t>(scene)];
    // Set before the description is applied, so a name given there wins over both the model's and
    // the file's.
    if (defaultScene.value("name", std::string()).empty()) defaultScene["name"] = PackageNameFromFile(fileName);
    if (description) Attach(gltf, *description);
    return Container(gltf, bin);
}

} // namespace Platform
