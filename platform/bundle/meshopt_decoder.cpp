/*
 * Turns a glTF binary with meshopt-compressed buffer views into one with plain views.
 * DecodeMeshoptViews splits the container with ReadChunks, looks for the extension and hands the
 * parsed JSON to Rewrite, which works in two passes. Plan checks a view, reserves its place at
 * m_BinEnd and edits its JSON; once the views are planned, DropFallbackBuffers renumbers the
 * buffers, and Write allocates the new chunk and runs meshoptimizer. The order matters because
 * buffer 0's length and the chunk's size depend on the final m_BinEnd.
 */
#include "platform/bundle/meshopt_decoder.h"

#include "platform/bundle/glb_container.h"

#ifdef ORVANTO_HAS_MESHOPTIMIZER
#include <meshoptimizer.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#endif

namespace Platform {

#ifndef ORVANTO_HAS_MESHOPTIMIZER

std::optional<std::vector<std::uint8_t>> DecodeMeshoptViews(std::span<const std::uint8_t>, DecodeBudget&, const std::string&) {
    return std::nullopt;
}

#else

namespace {

using nlohmann::json;

constexpr const char* k_Extension = "EXT_meshopt_compression";
constexpr std::uint32_t k_JsonChunk = 0x4E4F534A, k_BinChunk = 0x004E4942;

// Copies the bytes instead of casting the pointer, because p may be unaligned. The value comes out
// in the machine's byte order, which fits glTF's little-endian fields on a little-endian machine.
// The caller makes sure that four bytes can be read.
std::uint32_t U32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

// Rounds up to a multiple of four: 1001 gives 1004, and 1004 stays 1004. The 64-bit mask keeps the
// upper half of n.
std::uint64_t Align4(std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; }

// The chunks of a glTF binary, when its header and chunk headers can be read; anything else is
// left to TinyGLTF, which says what is wrong with it.
struct Chunks {
    // Json and Bin point into the caller's bytes, so a Chunks must not outlive them.
    std::string_view Json;
    std::span<const std::uint8_t> Bin;
    bool HasBin = false;
};

std::optional<Chunks> ReadChunks(std::span<const std::uint8_t> glb) {
    // Twenty bytes are the 12-byte header plus the first chunk's 8-byte header. The size test
    // comes first because the reads after it, up to byte 19, rely on it.
    if (glb.size() < 20 || std::memcmp(glb.data(), "glTF", 4) != 0 || U32(glb.data() + 4) != 2) return std::nullopt;
    const std::uint64_t length = U32(glb.data() + 8);
    const std::uint64_t jsonLength = U32(glb.data() + 12);
    // length is tested against the real size, so staying within it also stays inside glb. The
    // lengths are held in 64 bits, which keeps 20 + jsonLength from wrapping.
    if (length > glb.size() || U32(glb.data() + 16) != k_JsonChunk || 20 + jsonLength > length) return std::nullopt;
    Chunks out;
    out.Json = {reinterpret_cast<const char*>(glb.data()) + 20, static_cast<std::size_t>(jsonLength)};
    const std::uint64_t bin = 20 + jsonLength;
    // With jsonLength 100 the next chunk header is at byte 120 and its data at 128. Fewer than 8
    // bytes left means there is no binary chunk, which is accepted; a second chunk of another
    // type, or one that runs past length, makes the whole result nullopt.
    if (bin + 8 <= length) {
        const std::uint64_t binLength = U32(glb.data() + bin);
        if (U32(glb.data() + bin + 4) != k_BinChunk || bin + 8 + binLength > length) return std::nullopt;
        out.Bin = glb.subspan(static_cast<std::size_t>(bin + 8), static_cast<std::size_t>(binLength));
        out.HasBin = true;
    }
    return out;
}

bool Names(const json& list, const char* extension) {
    return list.is_array() && std::find(list.begin(), list.end(), extension) != list.end();
}

// Returns the raw value, which need not be an object, so callers that read its fields test that
// first. The pointer leads into the given JSON and dangles once RemoveExtension has run on it.
const json* Extension(const json& object) {
    if (!object.is_object()) return nullptr;
    const auto extensions = object.find("extensions");
    if (extensions == object.end() || !extensions->is_object()) return nullptr;
    const auto it = extensions->find(k_Extension);
    return it == extensions->end() ? nullptr : &*it;
}

void RemoveExtension(json& object) {
    const auto extensions = object.find("extensions");
    if (extensions == object.end() || !extensions->is_object()) return;
    extensions->erase(k_Extension);
    if (extensions->empty()) object.erase(extensions);
}

// The name under which the load reports the package: its default scene's, as AssetBundle does.
std::string PackageName(const json& document, const std::string& fallbackName) {
    std::uint64_t scene = 0;
    if (const auto s = document.find("scene"); s != document.end() && s->is_number_unsigned()) scene = s->get<std::uint64_t>();
    const auto scenes = document.find("scenes");
    if (scenes != document.end() && scenes->is_array() && scene < scenes->size()) {
        const json& chosen = (*scenes)[static_cast<std::size_t>(scene)];
        if (chosen.is_object())
            if (const auto name = chosen.find("name"); name != chosen.end() && name->is_string() && !name->empty())
                return name->get<std::string>();
    }
    return fallbackName.empty() ? "package" : fallbackName;
}

enum class DecodeMode { Attributes, Triangles, Indices };
enum class DecodeFilter { None, Octahedral, Quaternion, Exponential };

// One compressed buffer view: where its data is, how it decodes and where the decoded bytes go
// in the new binary chunk.
struct Compressed {
    std::string Label;
    DecodeMode Mode = DecodeMode::Attributes;
    DecodeFilter Filter = DecodeFilter::None;
    // Source and SourceLength are bytes within the original chunk, Target is a byte offset in the
    // new one. Count is in elements of Stride bytes; in the index modes an element is one index,
    // so two triangles have Count 6.
    std::uint64_t Source = 0, SourceLength = 0, Stride = 0, Count = 0, Target = 0;
};

// Serves for one Run: the plan gathers in members, and the document is edited in place. It keeps
// references, so the document, chunks and budget must live until Run returns.
class Rewrite {
public:
    Rewrite(json& document, const Chunks& chunks, DecodeBudget& budget, std::string package)
        : m_Document(document), m_Chunks(chunks), m_Budget(budget), m_Package(std::move(package)) {}

    std::vector<std::uint8_t> Run() {
        // Absent lists are read as empty ones, and stay absent.
        const bool hadBuffers = m_Document.contains("buffers"), hadViews = m_Document.contains("bufferViews");
        if (!hadBuffers) m_Document["buffers"] = json::array();
        if (!hadViews) m_Document["bufferViews"] = json::array();
        json& buffers = m_Document["buffers"];
        json& views = m_Document["bufferViews"];
        if (!buffers.is_array()) Fail("\"buffers\" is not a list");
        if (!views.is_array()) Fail("\"bufferViews\" is not a list");
        for (std::size_t b = 0; b < buffers.size(); ++b)
            if (!buffers[b].is_object()) Fail("buffer " + std::to_string(b) + " is not an object");
        // Buffer 0 without a URI is the binary chunk: the one place compressed data is read from.
        m_BinBuffer = m_Chunks.HasBin && !buffers.empty() && !buffers[0].contains("uri");
        if (m_BinBuffer) {
            const std::uint64_t declared = WholeNumber(buffers[0], "byteLength", "buffer 0");
            // The smaller of the two lengths counts. With a declared 1001 bytes in a chunk of
            // 1004, compressed data may reach up to byte 1001, while decoded data starts after the
            // whole chunk, at 1004, so that old offsets stay valid.
            m_BinReadable = std::min<std::uint64_t>(declared, m_Chunks.Bin.size());
            m_BinEnd = Align4(m_Chunks.Bin.size());
        }
        for (std::size_t v = 0; v < views.size(); ++v) Plan(views[v], v);
        DropFallbackBuffers();
        for (const char* list : {"extensionsUsed", "extensionsRequired"}) {
            const auto it = m_Document.find(list);
            if (it == m_Document.end() || !it->is_array()) continue;
            // std::remove moves the other names forward and erase cuts the tail, so repeated
            // entries go as well. An emptied list is removed, since glTF does not allow empty
            // ones.
            it->erase(std::remove(it->begin(), it->end(), k_Extension), it->end());
            if (it->empty()) m_Document.erase(it);
        }
        if (!hadBuffers && m_Document["buffers"].empty()) m_Document.erase("buffers");
        if (!hadViews && m_Document["bufferViews"].empty()) m_Document.erase("bufferViews");
        return Write();
    }

private:
    [[noreturn]] void Fail(const std::string& what) const { throw MeshoptError(m_Package, what); }

    std::uint64_t WholeNumber(const json& object, const char* key, const std::string& where) const {
        const auto it = object.find(key);
        if (it == object.end()) Fail(where + ": \"" + key + "\" is missing");
        // The parser stores a non-negative integer as unsigned, so -4, 12.0 and a number beyond 64
        // bits are refused here.
        if (!it->is_number_unsigned()) Fail(where + ": \"" + key + "\" is not a whole number");
        return it->get<std::uint64_t>();
    }

    static std::string Label(const json& view, std::size_t index) {
        std::string label = "buffer view " + std::to_string(index);
        if (const auto name = view.find("name"); name != view.end() && name->is_string() && !name->empty())
            label += " \"" + name->get<std::string>() + "\"";
        return label;
    }

    // The buffer a view's "buffer" names, checked to exist.
    std::size_t BufferOf(const json& object, const std::string& where) const {
        const std::uint64_t buffer = WholeNumber(object, "buffer", where);
        if (buffer >= m_Document.at("buffers").size()) Fail(where + ": buffer " + std::to_string(buffer) + " does not exist");
        return static_cast<std::size_t>(buffer);
    }

    // Checks come first and edits last, and nothing is decoded yet. `ext` points into `view`, so
    // it must not be used after RemoveExtension at the end.
    void Plan(json& view, std::size_t index) {
        if (!view.is_object()) Fail("buffer view " + std::to_string(index) + " is not an object");
        const std::string label = Label(view, index);
        const std::size_t parentBuffer = BufferOf(view, label);
        const json* ext = Extension(view);
        if (!ext) {
            // Keeps the old buffer index for renumbering later. A compressed view's parent buffer
            // is not recorded, which is how a fallback buffer loses its last reference.
            m_Plain.emplace_back(index, parentBuffer);
            return;
        }
        const std::string where = label + ": " + k_Extension;
        if (!ext->is_object()) Fail(where + " is not an object");
        Compressed c;
        c.Label = label;
        const std::size_t source = BufferOf(*ext, where);
        const std::uint64_t offset = ext->contains("byteOffset") ? WholeNumber(*ext, "byteOffset", where) : 0;
        c.SourceLength = WholeNumber(*ext, "byteLength", where);
        c.Stride = WholeNumber(*ext, "byteStride", where);
        c.Count = WholeNumber(*ext, "count", where);
        c.Mode = ReadMode(*ext, where);
        c.Filter = ReadFilter(*ext, where);

        const std::string mode = ext->at("mode").get<std::string>();
        const std::string filter = ext->contains("filter") ? ext->at("filter").get<std::string>() : "NONE";
        const std::string stride = "byteStride " + std::to_string(c.Stride);
        // meshoptimizer asserts its limits on stride and count instead of returning an error, so
        // they must hold before Decode calls it. This test and the next also rule out a stride of
        // 0, by which the size check below divides.
        if (c.Mode == DecodeMode::Attributes && (c.Stride == 0 || c.Stride % 4 != 0 || c.Stride > 256))
            Fail(label + ": " + stride + " is not allowed in mode ATTRIBUTES (a multiple of 4, at most 256)");
        if (c.Mode != DecodeMode::Attributes && c.Stride != 2 && c.Stride != 4)
            Fail(label + ": " + stride + " is not allowed in mode " + mode + " (2 or 4)");
        if (c.Mode != DecodeMode::Attributes && c.Filter != DecodeFilter::None)
            Fail(label + ": filter " + filter + " is not allowed in mode " + mode);
        if (c.Filter == DecodeFilter::Octahedral && c.Stride != 4 && c.Stride != 8)
            Fail(label + ": " + stride + " is not allowed with filter OCTAHEDRAL (4 or 8)");
        if (c.Filter == DecodeFilter::Quaternion && c.Stride != 8)
            Fail(label + ": " + stride + " is not allowed with filter QUATERNION (8)");
        if (c.Count == 0) Fail(label + ": count 0: a compressed view holds at least one element");
        if (c.Mode == DecodeMode::Triangles && c.Count % 3 != 0)
            Fail(label + ": count " + std::to_string(c.Count) + " in mode TRIANGLES is not a whole number of triangles");

        if (view.contains("byteStride") && WholeNumber(view, "byteStride", label) != c.Stride)
            Fail(label + ": its byteStride " + std::to_string(view["byteStride"].get<std::uint64_t>()) + " differs from the " +
                 k_Extension + " " + stride);
        // count * byteStride, bounded before it is multiplied; the container's lengths are 32-bit.
        constexpr std::uint64_t k_MaxBin = std::numeric_limits<std::uint32_t>::max() - 28;
        // With stride 12 the quotient is 357913938, so a count of 357913939 is refused without
        // forming the product, which could wrap for larger counts. The second test adds what is
        // already in the chunk, including the views planned so far.
        if (c.Count > k_MaxBin / c.Stride || m_BinEnd + c.Count * c.Stride > k_MaxBin)
            Fail(label + ": count " + std::to_string(c.Count) + " times " + stride +
                 ": decoded, the package would be larger than 4 GiB");
        const std::uint64_t decoded = c.Count * c.Stride;
        const std::uint64_t parentLength = WholeNumber(view, "byteLength", label);
        if (parentLength != decoded)
            Fail(label + ": its byteLength " + std::to_string(parentLength) + " is not count times byteStride (" +
                 std::to_string(c.Count) + " x " + std::to_string(c.Stride) + " = " + std::to_string(decoded) + ")");

        if (source != 0 || !m_BinBuffer)
            Fail(label + ": the compressed data is in buffer " + std::to_string(source) + ", not in the binary chunk (buffer 0)");
        // offset is tested first so that the subtraction cannot go below zero, and no sum is
        // formed that could wrap. With 1000 readable bytes and offset 900, a length of 100 passes
        // and 101 fails.
        if (offset > m_BinReadable || c.SourceLength > m_BinReadable - offset)
            Fail(label + ": the compressed data (" + std::to_string(c.SourceLength) + " bytes from byte " +
                 std::to_string(offset) + ") runs past buffer 0 (" + std::to_string(m_BinReadable) + " bytes)");
        try {
            // Charged while planning, so that a package over the budget fails before Write
            // allocates the chunk.
            m_Budget.Charge(decoded, label);
        } catch (const PackageError& e) {
            Fail(e.what()); // the same message, with the package's name
        }

        c.Source = offset;
        // A view of three 2-byte indices planned at 1000 ends at 1006, and the next one starts at
        // 1008. Targets therefore rise in view order and do not overlap.
        c.Target = m_BinEnd;
        m_BinEnd = Align4(m_BinEnd + decoded);
        // 0 stays right after renumbering, because DropFallbackBuffers keeps the binary chunk's
        // buffer in first place.
        view["buffer"] = 0;
        view["byteOffset"] = c.Target;
        view["byteLength"] = decoded;
        RemoveExtension(view);
        m_Compressed.push_back(std::move(c));
    }

    DecodeMode ReadMode(const json& ext, const std::string& where) const {
        const auto it = ext.find("mode");
        if (it == ext.end()) Fail(where + ": \"mode\" is missing");
        if (!it->is_string()) Fail(where + ": \"mode\" is not a string");
        const std::string mode = it->get<std::string>();
        if (mode == "ATTRIBUTES") return DecodeMode::Attributes;
        if (mode == "TRIANGLES") return DecodeMode::Triangles;
        if (mode == "INDICES") return DecodeMode::Indices;
        Fail(where + ": mode \"" + mode + "\" is not one of ATTRIBUTES, TRIANGLES, INDICES");
    }

    DecodeFilter ReadFilter(const json& ext, const std::string& where) const {
        const auto it = ext.find("filter");
        if (it == ext.end()) return DecodeFilter::None;
        if (!it->is_string()) Fail(where + ": \"filter\" is not a string");
        const std::string filter = it->get<std::string>();
        if (filter == "NONE") return DecodeFilter::None;
        if (filter == "OCTAHEDRAL") return DecodeFilter::Octahedral;
        if (filter == "QUATERNION") return DecodeFilter::Quaternion;
        if (filter == "EXPONENTIAL") return DecodeFilter::Exponential;
        Fail(where + ": filter \"" + filter + "\" is not one of NONE, OCTAHEDRAL, QUATERNION, EXPONENTIAL");
    }

    // A buffer without data (no URI, not the binary chunk) is a fallback: once its views are
    // decoded nothing refers to it, and it goes; a view that still refers to it is an error.
    void DropFallbackBuffers() {
        json& buffers = m_Document["buffers"];
        std::vector<bool> referenced(buffers.size(), false);
        if (!m_Compressed.empty()) referenced[0] = true;
        for (const auto& [view, buffer] : m_Plain) referenced[buffer] = true;
        auto empty = [&](std::size_t b) { return !buffers[b].contains("uri") && !(b == 0 && m_BinBuffer); };
        for (const auto& [view, buffer] : m_Plain)
            if (empty(buffer))
                Fail(Label(m_Document["bufferViews"][view], view) + ": buffer " + std::to_string(buffer) +
                     " holds no data (it has no uri and is not the binary chunk)");
        // Maps old to new indices. With the chunk, a fallback and a buffer with a URI, the map is
        // 0, 0, 1; the middle entry is not read, since a dropped buffer has no plain view.
        std::vector<std::size_t> renumbered(buffers.size());
        json kept = json::array();
        for (std::size_t b = 0; b < buffers.size(); ++b) {
            const json* ext = Extension(buffers[b]);
            const bool fallback = ext && ext->is_object() && ext->contains("fallback") && ext->at("fallback") == true;
            // An unused buffer with a URI stays unless it is marked as a fallback. The binary
            // chunk's buffer stays even when unused, since buffer 0 must go on naming the chunk.
            if (!referenced[b] && (fallback || empty(b)) && !(b == 0 && m_BinBuffer)) continue;
            renumbered[b] = kept.size();
            RemoveExtension(buffers[b]);
            kept.push_back(std::move(buffers[b]));
        }
        buffers = std::move(kept);
        for (const auto& [view, buffer] : m_Plain) m_Document["bufferViews"][view]["buffer"] = renumbered[buffer];
        if (m_BinBuffer && !m_Compressed.empty()) buffers[0]["byteLength"] = m_BinEnd;
    }

    std::vector<std::uint8_t> Write() const {
        std::vector<std::uint8_t> bin;
        if (m_Chunks.HasBin) {
            // resize fills with zeros, so the gaps between views are zero bytes. The larger of the
            // two sizes is taken because m_BinEnd stays 0 when the chunk is not buffer 0.
            bin.resize(static_cast<std::size_t>(std::max<std::uint64_t>(m_BinEnd, Align4(m_Chunks.Bin.size()))));
            std::copy(m_Chunks.Bin.begin(), m_Chunks.Bin.end(), bin.begin());
            for (const Compressed& c : m_Compressed) Decode(c, bin.data() + c.Target);
        }
        try {
            // Text that is not UTF-8 is replaced instead of making dump throw. Plan's limit covers
            // the chunk alone, so the JSON text can still push the container past its 32-bit
            // length, which arrives as length_error.
            return GlbContainer(m_Document.dump(-1, ' ', false, json::error_handler_t::replace), std::move(bin));
        } catch (const std::length_error&) {
            Fail("decoded, the package would be larger than 4 GiB");
        }
    }

    // `into` must have room for count times stride bytes, which Plan reserved at Target. Filters
    // work in place on the decoded bytes, so they come after the decoder has reported success.
    void Decode(const Compressed& c, std::uint8_t* into) const {
        const std::uint8_t* source = m_Chunks.Bin.data() + c.Source;
        const auto count = static_cast<std::size_t>(c.Count), stride = static_cast<std::size_t>(c.Stride),
                   length = static_cast<std::size_t>(c.SourceLength);
        int result = 0;
        switch (c.Mode) {
        case DecodeMode::Attributes: result = meshopt_decodeVertexBuffer(into, count, stride, source, length); break;
        case DecodeMode::Triangles: result = meshopt_decodeIndexBuffer(into, count, stride, source, length); break;
        case DecodeMode::Indices: result = meshopt_decodeIndexSequence(into, count, stride, source, length); break;
        }
        if (result != 0)
            Fail(c.Label + ": the " + k_Extension + " data does not decode (meshoptimizer error " + std::to_string(result) + ")");
        switch (c.Filter) {
        case DecodeFilter::None: break;
        case DecodeFilter::Octahedral: meshopt_decodeFilterOct(into, count, stride); break;
        case DecodeFilter::Quaternion: meshopt_decodeFilterQuat(into, count, stride); break;
        case DecodeFilter::Exponential: meshopt_decodeFilterExp(into, count, stride); break;
        }
    }

    json& m_Document;
    const Chunks& m_Chunks;
    DecodeBudget& m_Budget;
    std::string m_Package;
    bool m_BinBuffer = false;
    std::uint64_t m_BinReadable = 0;                          // the bytes of buffer 0 that compressed data may lie in
    std::uint64_t m_BinEnd = 0;                               // the end of the new binary chunk's data
    std::vector<std::pair<std::size_t, std::size_t>> m_Plain; // views left as they are, and their buffers
    std::vector<Compressed> m_Compressed;
};

} // namespace

std::optional<std::vector<std::uint8_t>> DecodeMeshoptViews(std::span<const std::uint8_t> glb, DecodeBudget& budget,
                                                            const std::string& fallbackName) {
    const std::optional<Chunks> chunks = ReadChunks(glb);
    // Packages without the extension pay for this one search and nothing else.
    if (!chunks || chunks->Json.find(k_Extension) == std::string_view::npos) return std::nullopt;
    json document = json::parse(chunks->Json.begin(), chunks->Json.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    // The text search can also hit a node's name or extras, so the real places are checked. A
    // buffer view or buffer that carries the extension counts even when neither list names it; a
    // missing list comes back as null, which Names takes as no.
    bool used = Names(document.value("extensionsUsed", json()), k_Extension) ||
                Names(document.value("extensionsRequired", json()), k_Extension);
    for (const char* list : {"bufferViews", "buffers"}) {
        const auto it = document.find(list);
        if (it != document.end() && it->is_array())
            used = used || std::any_of(it->begin(), it->end(), [](const json& item) { return Extension(item) != nullptr; });
    }
    if (!used) return std::nullopt;
    return Rewrite(document, *chunks, budget, PackageName(document, fallbackName)).Run();
}

#endif

} // namespace Platform
