/*
 * Turns a glTF model's meshes into the renderer's meshes, one result per source mesh in source
 * order. ConvertMeshes walks the primitives, writes what each one's geometry refers to as a run of
 * ints, and uses those runs to read a repeated geometry once within a mesh and to reuse a finished
 * mesh across the model. The converter's ReadPrimitive does the reading, either through accessors
 * or through Draco, and rewrites the draw mode as plain triangle, line or point indices. Meshes
 * left with several distinct primitives then pass through Concatenate, and SlotRangesOf maps each
 * material slot to its run of the joined triangles. Large new arrays are charged to the shared
 * DecodeBudget before they are made, and malformed input ends the conversion with a PackageError.
 */
#include "platform/bundle/gltf_meshes.h"

#include "platform/bundle/draco_decoder.h"
#include "platform/bundle/gltf.h"
#include "platform/bundle/gltf_template_loader.h"
#include "platform/bundle/view_bytes.h"
#include "platform/log/quote_for_message.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory_resource>
#include <string_view>
#include <unordered_map>

namespace Platform {

namespace {

constexpr const char* k_Draco = "KHR_draco_mesh_compression";

bool DracoCompressed(const tinygltf::Primitive& primitive) {
    static const std::string key = k_Draco; // found without making the name a string each time
    return !primitive.extensions.empty() && primitive.extensions.count(key) > 0;
}

// The attributes the viewer reads, found in one walk over a primitive's map: a lookup per name
// would compare the names over and over, for every primitive of the package.
enum AttributeSlot : std::uint8_t {
    // The order is shared with k_AttributeNames, and each value is also the bit number used in
    // ReadAttributeSet::Present, so a new slot goes before k_Slots and needs its name at the same
    // place in the table.
    k_Position,
    k_Normal,
    k_Tangent,
    k_TexCoord0,
    k_TexCoord1,
    k_Color0,
    k_Joints0,
    k_Weights0,
    k_Slots
};
// Indexed by AttributeSlot. The lookup in AttributesOf and the messages of ReadAttributes both
// rely on the two orders agreeing.
constexpr std::string_view k_AttributeNames[k_Slots] = {"POSITION",   "NORMAL",  "TANGENT",  "TEXCOORD_0",
                                                        "TEXCOORD_1", "COLOR_0", "JOINTS_0", "WEIGHTS_0"};

// Absent slots keep accessor 0, so two sets built from the same attributes are equal int for int,
// as the geometry key needs. Present is what tells "absent" from "accessor 0".
struct ReadAttributeSet {
    std::array<int, k_Slots> Accessors{};
    std::uint32_t Present = 0; // one bit per slot: an attribute may name accessor -1, which is an error
    bool Has(AttributeSlot slot) const { return (Present >> slot) & 1u; }
    // Gives -1 both for an absent slot and for one that names accessor -1. A caller that treats
    // the two differently has to ask Has first, as the optional attributes do.
    int Accessor(AttributeSlot slot) const { return Has(slot) ? Accessors[slot] : -1; }
};

// Names outside the table are passed over without an error, so they neither get read nor make two
// geometries differ.
ReadAttributeSet AttributesOf(const std::map<std::string, int>& attributes) {
    ReadAttributeSet out;
    for (const auto& [name, accessor] : attributes)
        for (std::uint8_t slot = 0; slot < k_Slots; ++slot)
            if (std::string_view(name) == k_AttributeNames[slot]) {
                out.Accessors[slot] = accessor;
                out.Present |= 1u << slot;
                break;
            }
    return out;
}

// Triangle strips and fans as lists; degenerate triangles of a strip (two equal corners, which
// exporters use to join strips) are dropped.
std::vector<std::uint32_t> TriangleList(PrimitiveMode mode, std::span<const std::uint32_t> in) {
    std::vector<std::uint32_t> out;
    // Also keeps the unsigned size() - 2 below from wrapping round to a huge reserve.
    if (in.size() < 3) return out;
    out.reserve((in.size() - 2) * 3);
    for (std::size_t i = 2; i < in.size(); ++i) {
        std::uint32_t a, b, c = in[i];
        if (mode == PrimitiveMode::TriangleFan) {
            a = in[0], b = in[i - 1];
        } else if (i % 2 == 0) {
            a = in[i - 2], b = in[i - 1];
        } else { // odd triangles of a strip keep the winding of the first
            a = in[i - 1], b = in[i - 2];
        }
        // Parity follows the place in the strip, not the number of triangles kept, so a dropped
        // triangle does not flip the winding of those after it. In 0 1 2 2 3, the triangles at i =
        // 3 and i = 4 both repeat index 2 and go.
        if (a == b || b == c || a == c) continue;
        out.insert(out.end(), {a, b, c});
    }
    return out;
}

// Line strips and loops as lists of segments.
std::vector<std::uint32_t> LineList(PrimitiveMode mode, std::span<const std::uint32_t> in) {
    std::vector<std::uint32_t> out;
    if (in.size() < 2) return out;
    // Exact for a loop: (n - 1) segments plus the closing one are n segments of two indices. A
    // strip leaves one pair unused.
    out.reserve(in.size() * 2);
    for (std::size_t i = 1; i < in.size(); ++i) out.insert(out.end(), {in[i - 1], in[i]});
    if (mode == PrimitiveMode::LineLoop) out.insert(out.end(), {in.back(), in.front()});
    return out;
}

// Serves one ConvertMeshes call. It holds references to the model, accessors and budget, so these
// must outlive it, and the note on normals carries over from one primitive to the next.
class MeshConverter {
public:
    MeshConverter(const tinygltf::Model& model, GltfAccessors& accessors, DecodeBudget& budget)
        : m_Model(model), m_Accessors(accessors), m_Budget(budget) {}

    // One primitive as a mesh of its own.
    Mesh ReadPrimitive(const tinygltf::Primitive& primitive, const ReadAttributeSet& attributes, const MessagePlace& where) {
        Mesh part;
        Mesh::PrimitiveInfo info;
        // -1 is let through as "no mode given" and becomes triangles below; the upper bound keeps
        // the cast to PrimitiveMode within the modes that glTF defines.
        if (primitive.mode < -1 || primitive.mode > 6)
            throw PackageError(fmt::format("{}: mode {} does not exist", where.Text(), primitive.mode));
        info.Mode = primitive.mode < 0 ? PrimitiveMode::Triangles : static_cast<PrimitiveMode>(primitive.mode);
        MeshArray<std::uint32_t> indices;
        if (DracoCompressed(primitive)) {
            // Indices come from the compressed data here, so the primitive's own indices accessor
            // is not read on this path.
            indices = DecodeDracoInto(primitive, part, where.Text());
            info.Extensions.push_back(k_Draco);
        } else {
            ReadAttributes(attributes, part, where);
            if (primitive.indices >= 0) {
                // The list carries its highest index, so one comparison covers the whole list.
                // With 24 vertices, 23 passes and 24 throws. An empty list has no highest index to
                // compare, hence the first test.
                const IndexList& list = m_Accessors.Indices(primitive.indices, where);
                if (!list.Items.empty() && list.Highest >= part.Positions.size())
                    throw PackageError(fmt::format("{}: accessor {}: index {} is past the last vertex ({} vertices)",
                                                   where.Text(), primitive.indices, list.Highest, part.Positions.size()));
                indices = list.Items;
            } else {
                // A primitive without indices draws its vertices in order. Giving it an index list
                // too lets the mode handling below deal with one form.
                indices = m_Accessors.Sequence(part.Positions.size(), where);
            }
        }
        // Has to follow the reading of positions on either path, since every target array is
        // checked against their count.
        ReadTargets(primitive, part, where);
        // Taken before the switch, as whole() may move the array away. The strip, fan and line
        // cases read through this view while the array is still in place.
        const std::span<const std::uint32_t> items(indices.data(), indices.size());
        // Indices past the last whole triangle or line draw nothing: they are dropped.
        auto whole = [&](std::size_t group) {
            // The usual case hands the array on without a copy. Eight indices as triangles leave a
            // remainder of 2, so the first six are copied to a new list.
            if (indices.size() % group == 0) return std::move(indices);
            // Charged for the full length, slightly more than the copy needs, and before the copy
            // is made.
            m_Budget.Charge(static_cast<std::uint64_t>(indices.size()) * 4, [&] { return where.Text() + ": indices"; });
            return Shared(
                std::vector<std::uint32_t>(items.begin(), items.end() - static_cast<std::ptrdiff_t>(items.size() % group)));
        };
        switch (info.Mode) {
        case PrimitiveMode::Triangles: part.Indices = whole(3); break;
        case PrimitiveMode::TriangleStrip:
        case PrimitiveMode::TriangleFan:
            // Twelve bytes are three 4-byte indices. A strip or fan of n indices makes at most n -
            // 2 triangles, so n * 12 covers the result.
            m_Budget.Charge(static_cast<std::uint64_t>(indices.size()) * 12,
                            [&] { return where.Text() + ": triangles of the strip or fan"; });
            part.Indices = Shared(TriangleList(info.Mode, items));
            break;
        case PrimitiveMode::Lines: part.LineIndices = whole(2); break;
        case PrimitiveMode::LineStrip:
        case PrimitiveMode::LineLoop:
            // Eight bytes are one segment of two indices. A loop of n indices makes n segments, so
            // the charge covers it with one segment to spare.
            m_Budget.Charge(static_cast<std::uint64_t>(indices.size()) * 8 + 8,
                            [&] { return where.Text() + ": segments of the line"; });
            part.LineIndices = Shared(LineList(info.Mode, items));
            break;
        case PrimitiveMode::Points: part.PointIndices = std::move(indices); break;
        }
        // Recorded per primitive because the joined mesh has one vertex list, in which a part's
        // own count can no longer be seen.
        info.Vertices = part.Positions.size();
        part.Primitives.push_back(std::move(info));
        return part;
    }

private:
    // The accessor path: POSITION is required and sets the vertex count, and each other attribute
    // is optional but must match that count. The arrays stay parallel, so one index addresses the
    // same vertex in all of them.
    void ReadAttributes(const ReadAttributeSet& attributes, Mesh& part, const MessagePlace& where) {
        const int position = attributes.Accessor(k_Position);
        // Covers both a missing POSITION and one that names a negative accessor.
        if (position < 0) throw PackageError(where.Text() + ": no POSITION attribute");
        // The bounds and the normals' check are made as the arrays are read, run by run.
        bool bounded = false;
        // Called with successive runs of the array. The first run that is not empty sets the box
        // and later ones widen it; merging with the initial values instead could pull an unrelated
        // point into the box. Without positions the bounds keep their defaults.
        const GltfAccessors::ElementRuns<glm::vec3> bound = [&](const glm::vec3* positions, std::size_t count) {
            if (count == 0) return;
            glm::vec3 lowest, highest;
            Bounds(positions, count, lowest, highest);
            part.BoundsMin = bounded ? glm::min(part.BoundsMin, lowest) : lowest;
            part.BoundsMax = bounded ? glm::max(part.BoundsMax, highest) : highest;
            bounded = true;
        };
        part.Positions = m_Accessors.Floats<glm::vec3>(
            position, [&] { return where.Text() + ": POSITION"; }, bound);
        const std::size_t n = part.Positions.size();
        // An absent attribute leaves its array empty, which the rest of the code takes as "not
        // there". The name is made into a string inside the callback, so that work waits until a
        // message or label is asked for.
        auto read = [&]<class V>(AttributeSlot slot, MeshArray<V>& out, const GltfAccessors::ElementRuns<V>& visit = {}) {
            if (!attributes.Has(slot)) return;
            const std::string_view name = k_AttributeNames[slot];
            out = m_Accessors.Floats<V>(
                attributes.Accessor(slot), [&] { return where.Text() + ": " + std::string(name); }, visit);
            if (out.size() != n) throw PackageError(fmt::format("{}: {} and POSITION differ in count", where.Text(), name));
        };
        // Set from the callback and turned into text after the read, so the message is built once
        // per primitive at most, not once per run.
        bool nonUnit = false;
        read(k_Normal, part.Normals, GltfAccessors::ElementRuns<glm::vec3>([&](const glm::vec3* normals, std::size_t count) {
                 // Testing the stored note first stops the scan for the rest of the load once a
                 // primitive has been noted. A result below count is the place of a vector outside
                 // the tolerance.
                 nonUnit = nonUnit || (m_NonUnitNormals.empty() && FirstNotUnitLength(normals, count, 0.02f) < count);
             }));
        if (nonUnit)
            m_NonUnitNormals =
                where.Text() + ": NORMAL holds vectors that are not of unit length (they are normalized when drawn)";
        read(k_Tangent, part.Tangents);
        read(k_TexCoord0, part.TexCoords);
        read(k_TexCoord1, part.TexCoords1);
        read(k_Color0, part.Colors);
        // Joints without weights, or the reverse, cannot be skinned. JoinedBytes also relies on
        // this pairing when it counts both under the weights.
        if (attributes.Has(k_Joints0) != attributes.Has(k_Weights0))
            throw PackageError(where.Text() + ": JOINTS_0 and WEIGHTS_0 come together");
        read(k_Weights0, part.Weights);
        // Comes after the count check and replaces the array just read. Absent weights are empty
        // and pass through untouched.
        NormalizeWeights(part.Weights, where);
        if (attributes.Has(k_Joints0)) {
            part.Joints = m_Accessors.Joints(attributes.Accessor(k_Joints0), [&] { return where.Text() + ": JOINTS_0"; });
            if (part.Joints.size() != n) throw PackageError(where.Text() + ": JOINTS_0 and POSITION differ in count");
        }
    }

    // Exporters round weights: they are made to sum to one, so a skinned vertex keeps its size. A
    // vertex of no weight stays in its bind pose.
    void NormalizeWeights(MeshArray<glm::vec4>& weights, const MessagePlace& where) {
        if (weights.empty()) return;
        // Written once, in place of a copy that is then rewritten.
        m_Budget.Charge(static_cast<std::uint64_t>(weights.size()) * sizeof(glm::vec4),
                        [&] { return where.Text() + ": normalized WEIGHTS_0"; });
        // A new array is used because the one read may be a view of storage that others share. The
        // elements need no initial value, as the loop writes each of them.
        std::shared_ptr<glm::vec4[]> normalized = std::make_shared_for_overwrite<glm::vec4[]>(weights.size());
        for (std::size_t i = 0; i < weights.size(); ++i) {
            const glm::vec4 w = weights[i];
            // Without this test, opposite signs could cancel to a tiny or zero sum and the
            // division would blow the weights up or drop them.
            if (glm::any(glm::lessThan(w, glm::vec4(0.0f))))
                throw PackageError(where.Text() + ": WEIGHTS_0 has a negative weight");
            const float sum = w.x + w.y + w.z + w.w;
            // The test on the sum avoids dividing zero by zero for a vertex with no weight.
            normalized[i] = sum > 0.0f ? w / sum : glm::vec4(0.0f);
        }
        // The shared pointer goes into the view as its owner, so the storage outlives this
        // function.
        weights = MeshArray<glm::vec4>::View(normalized, normalized.get(), weights.size());
    }

    // Adds one MorphTarget per source target, even when it names none of the three arrays, so a
    // target's index and the number of targets stay as in the file. ConvertMeshes checks the
    // weights against that number.
    void ReadTargets(const tinygltf::Primitive& primitive, Mesh& part, const MessagePlace& where) {
        const std::size_t n = part.Positions.size();
        for (std::size_t t = 0; t < primitive.targets.size(); ++t) {
            const auto& target = primitive.targets[t];
            auto at = [&] { return fmt::format("{}: morph target {}", where.Text(), t); };
            Mesh::MorphTarget out;
            auto read = [&](const std::string& name, MeshArray<glm::vec3>& into) {
                auto it = target.find(name);
                // A target may move some attributes and not others; those it leaves out stay
                // empty.
                if (it == target.end()) return;
                into = m_Accessors.Floats<glm::vec3>(it->second, [&] { return at() + " " + name; });
                if (into.size() != n) throw PackageError(fmt::format("{} {} and POSITION differ in count", at(), name));
            };
            read("POSITION", out.Positions);
            read("NORMAL", out.Normals);
            read("TANGENT", out.Tangents);
            part.Targets.push_back(std::move(out));
        }
    }

    // The counterpart of ReadAttributes for compressed primitives: it fills the same arrays of the
    // part under the same rules, and also returns the indices. A build without the decoder throws
    // instead of giving an empty mesh.
    MeshArray<std::uint32_t> DecodeDracoInto(const tinygltf::Primitive& primitive, Mesh& part, const std::string& where) {
#ifdef ORVANTO_HAS_DRACO
        // at() finds the key because ReadPrimitive calls this after DracoCompressed has said yes.
        const tinygltf::Value& ext = primitive.extensions.at(k_Draco);
        const tinygltf::Value& viewValue = ext.Get("bufferView");
        const tinygltf::Value& attributes = ext.Get("attributes");
        if (!viewValue.IsInt() || !attributes.IsObject())
            throw PackageError(where + ": " + k_Draco + " needs a bufferView and attributes");
        // Precedes the pointer arithmetic below, which uses the returned buffer, offset and length
        // as they are.
        const ViewRange view = CheckView(m_Model, viewValue.GetNumberAsInt(), m_Accessors.BufferSizes(), where);
        // Maps attribute names to ids inside the compressed data. These are not accessor indices,
        // unlike the numbers in the primitive's own attribute map.
        std::map<std::string, int> wanted;
        for (const std::string& name : attributes.Keys()) {
            const tinygltf::Value& id = attributes.Get(name);
            if (!id.IsInt())
                throw PackageError(
                    fmt::format("{}: {} attribute {} is not a number", where, k_Draco, QuoteForMessage(CutForMessage(name))));
            wanted[name] = id.GetNumberAsInt();
        }
        if (!wanted.count("POSITION")) throw PackageError(where + ": no POSITION attribute");
        const auto& buffer = *m_Accessors.Buffers()[static_cast<std::size_t>(view.Buffer)];
        DracoPrimitive decoded =
            DecodeDraco(std::span<const std::uint8_t>(buffer.data() + view.Offset, view.Length), wanted, m_Budget, where);
        // Targets are plain accessors in the source's vertex order, which only sequential
        // encoding keeps: on renumbered points they would move the wrong vertices.
        if (!primitive.targets.empty() && !decoded.KeepsPointOrder)
            throw PackageError(fmt::format("{}: its morph targets cannot be read with {}'s edgebreaker encoding, which "
                                           "renumbers the vertices the targets are given for (encode it sequentially)",
                                           where, k_Draco));
        // Takes one decoded attribute if present. When the component counts agree, the array
        // becomes a view that shares ownership of the decoded floats, so it stays valid after
        // `decoded` is gone.
        auto take = [&]<class V>(const char* name, MeshArray<V>& out) {
            auto it = decoded.Attributes.find(name);
            if (it == decoded.Attributes.end()) return;
            const auto& values = it->second.Values;
            // The floats are reinterpreted as packed vectors, so the counts must be equal: a vec3
            // view over two-component data would mix neighbouring vertices and run past the end.
            if (it->second.Components == V::length()) {
                out = MeshArray<V>::View(values, reinterpret_cast<const V*>(values->data()), decoded.Points);
            } else if (V::length() == 4 && it->second.Components == 3) { // an RGB colour
                m_Budget.Charge(static_cast<std::uint64_t>(decoded.Points) * sizeof(V), [&] { return where + ": " + name; });
                // Starting from ones leaves the fourth component at 1, which is opaque for a
                // colour, once the first three are written. (0.2, 0.4, 0.6) becomes (0.2, 0.4,
                // 0.6, 1).
                std::vector<V> padded(decoded.Points, V(1.0f));
                for (std::size_t i = 0; i < decoded.Points; ++i)
                    for (int c = 0; c < 3; ++c) padded[i][c] = (*values)[i * 3 + static_cast<std::size_t>(c)];
                out = Shared(std::move(padded));
            } else {
                throw PackageError(fmt::format("{}: the Draco attribute for {} has {} components, not {}", where, name,
                                               it->second.Components, V::length()));
            }
        };
        take("POSITION", part.Positions);
        take("NORMAL", part.Normals);
        take("TANGENT", part.Tangents);
        take("TEXCOORD_0", part.TexCoords);
        take("TEXCOORD_1", part.TexCoords1);
        take("COLOR_0", part.Colors);
        // The iterator is used again further down; it stays valid because take() looks entries up
        // without changing the map.
        const auto jointsIt = decoded.Attributes.find("JOINTS_0");
        if ((jointsIt == decoded.Attributes.end()) != (decoded.Attributes.count("WEIGHTS_0") == 0))
            throw PackageError(where + ": JOINTS_0 and WEIGHTS_0 come together in the Draco data");
        take("WEIGHTS_0", part.Weights);
        NormalizeWeights(part.Weights, where);
        if (jointsIt != decoded.Attributes.end()) {
            // Joints do not go through take(): the decoded values are floats, while the mesh wants
            // 16-bit integers, so they are converted one by one and cannot be a view.
            const DracoPrimitive::Attribute& joints = jointsIt->second;
            if (joints.Components != 4 || !joints.Integers)
                throw PackageError(fmt::format("{}: the Draco attribute for JOINTS_0 is not 4 whole numbers per vertex "
                                               "({} components{})",
                                               where, joints.Components, joints.Integers ? "" : ", not integers"));
            m_Budget.Charge(static_cast<std::uint64_t>(decoded.Points) * sizeof(glm::u16vec4),
                            [&] { return where + ": JOINTS_0"; });
            std::vector<glm::u16vec4> out(decoded.Points);
            for (std::size_t i = 0; i < decoded.Points; ++i)
                for (int c = 0; c < 4; ++c) {
                    const float joint = (*joints.Values)[i * 4 + static_cast<std::size_t>(c)];
                    // Written as a negated range so that NaN fails too. Converting a float outside
                    // the 16-bit range would be undefined, and a float holds every whole number up
                    // to 65535 exactly.
                    if (!(joint >= 0.0f && joint <= static_cast<float>(std::numeric_limits<std::uint16_t>::max())))
                        throw PackageError(
                            fmt::format("{}: the Draco attribute for JOINTS_0 names joint {}, which no skin has", where, joint));
                    out[i][c] = static_cast<std::uint16_t>(joint);
                }
            part.Joints = Shared(std::move(out));
        }
        // Done in one pass, as the decoded positions are already in one piece. With no positions
        // the bounds keep their defaults, as on the accessor path.
        if (!part.Positions.empty()) Bounds(part.Positions.data(), part.Positions.size(), part.BoundsMin, part.BoundsMax);
        return Shared(std::move(decoded.Indices));
#else
        (void)primitive;
        (void)part;
        throw PackageError(where + ": " + k_Draco + " is not available in this build");
#endif
    }

public:
    // The note on the first primitive whose normals are not unit length; empty without one.
    const std::string& NonUnitNormals() const { return m_NonUnitNormals; }

private:
    // Stays empty until the first finding, and is then kept for the rest of the conversion.
    std::string m_NonUnitNormals;
    const tinygltf::Model& m_Model;
    GltfAccessors& m_Accessors;
    DecodeBudget& m_Budget;
};

// Appends `from` to `to` (empty unless every part has it) for arrays of one kind.
template <class T>
void Join(const std::vector<Mesh>& parts, MeshArray<T> Mesh::*array, Mesh& out, std::uint64_t vertices) {
    // One part without the array is enough to leave the joined one empty: a shorter array would no
    // longer line up with the joined vertices.
    for (const Mesh& p : parts)
        if ((p.*array).empty()) return;
    std::vector<T> joined;
    joined.reserve(vertices);
    for (const Mesh& p : parts) joined.insert(joined.end(), (p.*array).begin(), (p.*array).end());
    out.*array = Shared(std::move(joined));
}

// Has to follow the same rule as Join, and count the same arrays, for the charge to match what is
// built. With positions, normals and one set of texture coordinates in every part it is 12 + 12 +
// 8 = 32 bytes a vertex, or 32,000 for 1,000 vertices.
std::uint64_t JoinedBytes(const std::vector<Mesh>& parts, std::uint64_t vertices) {
    auto all = [&](auto Mesh::*array) {
        for (const Mesh& p : parts)
            if ((p.*array).empty()) return false;
        return true;
    };
    std::uint64_t perVertex = 12;
    if (all(&Mesh::Normals)) perVertex += 12;
    if (all(&Mesh::TexCoords)) perVertex += 8;
    if (all(&Mesh::TexCoords1)) perVertex += 8;
    if (all(&Mesh::Tangents)) perVertex += 16;
    if (all(&Mesh::Colors)) perVertex += 16;
    // Sixteen bytes of weights and eight of joints (four 16-bit numbers). Joints need no test of
    // their own, since both read paths demand the two together.
    if (all(&Mesh::Weights)) perVertex += 16 + 8;
    return vertices * perVertex;
}

// Several primitives become one vertex list; an attribute is kept only when every primitive
// has it. Morph targets and skins are kept for single-primitive meshes only.
Mesh Concatenate(std::vector<Mesh>& parts, DecodeBudget& budget, const MessagePlace& meshName) {
    std::uint64_t vertices = 0, indices = 0;
    for (const Mesh& p : parts)
        vertices += p.Positions.size(), indices += p.Indices.size() + p.LineIndices.size() + p.PointIndices.size();
    // Joined indices are 32-bit, so a larger total would make the running base below wrap and
    // point at the wrong vertices.
    if (vertices > std::numeric_limits<std::uint32_t>::max())
        throw PackageError("mesh \"" + meshName.Text() + "\": too many vertices");
    // Charged in one sum before the first array is allocated, so a mesh over budget fails without
    // building part of it.
    budget.Charge(JoinedBytes(parts, vertices) + indices * 4, [&] { return "mesh \"" + meshName.Text() + "\""; });
    Mesh out;
    Join(parts, &Mesh::Positions, out, vertices);
    Join(parts, &Mesh::Normals, out, vertices);
    Join(parts, &Mesh::TexCoords, out, vertices);
    Join(parts, &Mesh::TexCoords1, out, vertices);
    Join(parts, &Mesh::Tangents, out, vertices);
    Join(parts, &Mesh::Colors, out, vertices);
    Join(parts, &Mesh::Weights, out, vertices);
    Join(parts, &Mesh::Joints, out, vertices);
    // Moves each part's indices by the number of vertices before it. With parts of 4 and 3
    // vertices, index 2 of the second becomes 6.
    auto offsetIndices = [&](MeshArray<std::uint32_t> Mesh::*array) {
        std::size_t total = 0;
        for (const Mesh& p : parts) total += (p.*array).size();
        if (total == 0) return;
        std::vector<std::uint32_t> joined;
        joined.reserve(total);
        std::uint32_t base = 0;
        for (const Mesh& p : parts) {
            for (std::uint32_t i : p.*array) joined.push_back(base + i);
            // Advances for every part, including those with no indices of this kind: a line part
            // that follows a triangle part of 4 vertices still starts at 4.
            base += static_cast<std::uint32_t>(p.Positions.size());
        }
        out.*array = Shared(std::move(joined));
    };
    offsetIndices(&Mesh::Indices);
    offsetIndices(&Mesh::LineIndices);
    offsetIndices(&Mesh::PointIndices);
    bool bounded = false;
    for (Mesh& p : parts) {
        out.Primitives.insert(out.Primitives.end(), p.Primitives.begin(), p.Primitives.end());
        // A part without vertices has bounds that mean nothing and would distort the joined box.
        // Its primitive info is still kept.
        if (p.Positions.empty()) continue;
        out.BoundsMin = bounded ? glm::min(out.BoundsMin, p.BoundsMin) : p.BoundsMin;
        out.BoundsMax = bounded ? glm::max(out.BoundsMax, p.BoundsMax) : p.BoundsMax;
        bounded = true;
    }
    return out;
}

// What a primitive's geometry is made of, appended to a mesh's key: its mode, indices, every
// attribute it reads (with which of them are present) and its morph targets. Meshes of equal
// keys convert to the same arrays.
void AppendGeometryKey(const tinygltf::Primitive& primitive, const ReadAttributeSet& attributes, std::pmr::vector<int>& key) {
    key.push_back(primitive.mode);
    key.push_back(primitive.indices);
    // Separates a missing attribute from one that names accessor 0, as both store 0 in the array
    // that follows.
    key.push_back(static_cast<int>(attributes.Present));
    key.insert(key.end(), attributes.Accessors.begin(), attributes.Accessors.end());
    key.push_back(static_cast<int>(primitive.targets.size()));
    static const std::string k_TargetNames[] = {"POSITION", "NORMAL", "TANGENT"};
    for (const auto& target : primitive.targets) {
        key.push_back(static_cast<int>(target.size()));
        for (const std::string& name : k_TargetNames) {
            auto it = target.find(name);
            // A flag before the accessor serves the same end for targets: (0, 0) is absent, (1, 0)
            // is accessor 0.
            key.push_back(it == target.end() ? 0 : 1);
            key.push_back(it == target.end() ? 0 : it->second);
        }
    }
}

// The map still compares whole keys for equality, so a collision costs time and cannot mix up two
// meshes.
struct GeometryKeyHash {
    std::size_t operator()(const std::pmr::vector<int>& key) const {
        std::uint64_t h = 1469598103934665603ull; // FNV-1a over the ints
        // The cast to 32 bits first keeps a negative int, such as -1 for no indices, from being
        // sign-extended over the upper half of the hash.
        for (int v : key) h = (h ^ static_cast<std::uint32_t>(v)) * 1099511628211ull;
        return static_cast<std::size_t>(h);
    }
};

// The run of the joined triangle indices each primitive (material slot) draws: its part's, the
// parts' indices lying one after another in the order they were read.
std::vector<Mesh::IndexRange> SlotRangesOf(const std::vector<Mesh>& parts, const std::vector<std::size_t>& slotParts) {
    std::vector<Mesh::IndexRange> partRanges;
    partRanges.reserve(parts.size());
    std::size_t first = 0;
    for (const Mesh& p : parts) {
        partRanges.push_back({first, p.Indices.size()});
        first += p.Indices.size();
    }
    std::vector<Mesh::IndexRange> out;
    out.reserve(slotParts.size());
    for (std::size_t part : slotParts) out.push_back(partRanges[part]);
    return out;
}

// A primitive without a material counts as having no normal map. The index is not checked against
// the list here; ConvertMeshes has already rejected those past the end.
bool HasNormalMap(const tinygltf::Model& model, int material) {
    return material >= 0 && model.materials[static_cast<std::size_t>(material)].normalTexture.index >= 0;
}

} // namespace

ConvertedMeshes ConvertMeshes(const tinygltf::Model& model, GltfAccessors& accessors, DecodeBudget& budget,
                              const std::function<int()>& defaultMaterial) {
    ConvertedMeshes out;
    // Sized up front because slots are added by mesh index, while Meshes grows by one push per
    // mesh and so ends up in the same order.
    out.MaterialSlots.resize(model.meshes.size());
    out.Meshes.reserve(model.meshes.size());
    MeshConverter converter(model, accessors, budget);
    // The keys and the cache live in one arena for the load: a package of thousands of meshes
    // makes no allocation of its own for each.
    std::pmr::monotonic_buffer_resource arena;
    // Declared after the arena so that it is destroyed first; the arena gives its memory back as a
    // whole when it goes.
    std::pmr::unordered_map<std::pmr::vector<int>, std::shared_ptr<const Mesh>, GeometryKeyHash> geometryCache(&arena);
    geometryCache.reserve(model.meshes.size());
    // This and the three vectors below are cleared for each mesh instead of made anew, which keeps
    // their capacity.
    std::vector<const tinygltf::Primitive*> unique;
    std::vector<ReadAttributeSet> uniqueAttributes;
    // Stored as half-open offsets, not iterators, because the key may reallocate as it grows.
    std::vector<std::pair<std::size_t, std::size_t>> uniqueKeys; // each unique primitive's part of the key
    std::vector<std::size_t> slotParts;                          // each primitive's unique primitive
    std::string tangentNote;
    for (std::size_t m = 0; m < model.meshes.size(); ++m) {
        const auto& source = model.meshes[m];
        // Spelt out only for a message.
        auto meshName = [&] {
            return source.name.empty() ? "mesh " + std::to_string(m) : QuoteForMessage(CutForMessage(source.name));
        };
        unique.clear();
        uniqueAttributes.clear();
        uniqueKeys.clear();
        slotParts.clear();
        std::pmr::vector<int> key(&arena);
        // Room for primitives without targets, at 12 ints each, with some over. Growing matters
        // more than usual here, since a monotonic arena does not reuse the block left behind.
        key.reserve(16 * source.primitives.size());
        bool draco = false, shared = false;
        for (std::size_t p = 0; p < source.primitives.size(); ++p) {
            const auto& primitive = source.primitives[p];
            auto where = [&] { return "mesh \"" + meshName() + "\" primitive " + std::to_string(p); };
            // Done before anything indexes the material list; -1 stands for no material.
            if (primitive.material >= static_cast<int>(model.materials.size()) || primitive.material < -1)
                throw PackageError(where() + ": material " + std::to_string(primitive.material) + " does not exist");
            // ReadPrimitive takes any negative number as "not indexed", so a bad value has to be
            // caught here.
            if (primitive.indices < -1)
                throw PackageError(where() + ": indices " + std::to_string(primitive.indices) + " is not an accessor");
            // Comes before the search for a shared geometry, so a primitive that is not read again
            // still gets its slot. The default material is asked for just when a primitive needs
            // it.
            out.MaterialSlots[m].push_back(primitive.material >= 0 ? primitive.material : defaultMaterial());
            const bool compressed = DracoCompressed(primitive);
            // One compressed primitive keeps the whole mesh out of the cache, because the key
            // cannot tell its data from another's.
            draco = draco || compressed;
            const ReadAttributeSet attributes = AttributesOf(primitive.attributes);
            // Primitives that share their geometry (one per material slot) are read once.
            const std::size_t begin = key.size();
            AppendGeometryKey(primitive, attributes, key);
            auto same = [&](const std::pair<std::size_t, std::size_t>& other) {
                // Comparing the lengths first keeps std::equal from reading past the end of the
                // key.
                return other.second - other.first == key.size() - begin &&
                       std::equal(key.begin() + static_cast<std::ptrdiff_t>(other.first),
                                  key.begin() + static_cast<std::ptrdiff_t>(other.second),
                                  key.begin() + static_cast<std::ptrdiff_t>(begin));
            };
            const auto match = compressed ? uniqueKeys.end() : std::find_if(uniqueKeys.begin(), uniqueKeys.end(), same);
            if (match != uniqueKeys.end()) {
                slotParts.push_back(static_cast<std::size_t>(match - uniqueKeys.begin()));
                shared = true;
                // Takes the repeated ints off again, leaving each distinct geometry in the key
                // once. For primitives A, B, A the slot parts are 0, 1, 0 and two primitives are
                // read.
                key.resize(begin);
                continue;
            }
            slotParts.push_back(unique.size());
            uniqueKeys.emplace_back(begin, key.size());
            unique.push_back(&primitive);
            uniqueAttributes.push_back(attributes);
        }
        // Which primitives share a part decides the slots' runs: part of the key when any do
        // (no accessor or mode is this low).
        if (shared) {
            // For A, B, A the key ends in this mark and 0, 1, 0. Without it, A, B, A and A, B, B
            // would have equal keys though their slots draw different runs.
            key.push_back(std::numeric_limits<int>::min());
            for (std::size_t part : slotParts) key.push_back(static_cast<int>(part));
        }
        // Made from what it holds, rather than empty and then assigned.
        std::shared_ptr<Mesh> mesh;
        if (auto it = draco ? geometryCache.end() : geometryCache.find(key); it != geometryCache.end()) {
            // A separate Mesh object is still needed, as the name set further down belongs to this
            // mesh alone.
            mesh = std::make_shared<Mesh>(*it->second); // views: nothing is copied
        } else {
            auto partWhere = [&](std::size_t i) {
                // The index is captured by value because it is a parameter that ends with this
                // call; meshName lives as long as the mesh's turn in the loop.
                return [&meshName, i] { return "mesh \"" + meshName() + "\" primitive " + std::to_string(i); };
            };
            if (unique.size() == 1) { // the usual case: the arrays (views) as they are
                const auto where = partWhere(0);
                // Skipping Concatenate also keeps the morph targets. With two materials on one
                // geometry of 36 indices, both slots get the run {0, 36}; with a single slot the
                // ranges stay empty.
                mesh = std::make_shared<Mesh>(converter.ReadPrimitive(*unique[0], uniqueAttributes[0], where));
                // Primitives of one geometry and several materials each draw all of it.
                if (slotParts.size() > 1) mesh->SlotRanges.assign(slotParts.size(), {0, mesh->Indices.size()});
            } else if (!unique.empty()) {
                std::vector<Mesh> parts;
                parts.reserve(unique.size());
                for (std::size_t i = 0; i < unique.size(); ++i) {
                    const auto where = partWhere(i);
                    parts.push_back(converter.ReadPrimitive(*unique[i], uniqueAttributes[i], where));
                }
                mesh = std::make_shared<Mesh>(Concatenate(parts, budget, meshName));
                // Slots refer to parts by their place in `unique`, and the parts were read in that
                // order, so the numbers in slotParts index them directly.
                mesh->SlotRanges = SlotRangesOf(parts, slotParts);
            } else {
                // A mesh without primitives still takes its place in the result, so later meshes
                // keep their glTF index.
                mesh = std::make_shared<Mesh>();
            }
            if (!source.weights.empty() && source.weights.size() != mesh->Targets.size())
                throw PackageError(fmt::format("mesh \"{}\": has {} weights for {} morph targets", meshName(),
                                               source.weights.size(), mesh->Targets.size()));
            for (double w : source.weights) {
                // The second test catches finite doubles that a float cannot hold, such as 1e39,
                // before they are narrowed.
                if (!std::isfinite(w) || std::abs(w) > std::numeric_limits<float>::max())
                    throw PackageError("mesh \"" + meshName() + "\": a morph weight is not a finite number");
                mesh->TargetWeights.push_back(static_cast<float>(w));
            }
            // Targets rest at weight zero unless the mesh says otherwise.
            mesh->TargetWeights.resize(mesh->Targets.size(), 0.0f);
            // The cache shares this very object with the result. The key is moved, since nothing
            // reads it after this point.
            if (!draco) geometryCache.emplace(std::move(key), mesh);
        }
        mesh->Name = source.name;
        // A normal map needs tangents: a primitive that brings none gets them from the renderer,
        // made from its texture coordinates.
        if (tangentNote.empty() && mesh->Tangents.empty())
            for (std::size_t p = 0; p < source.primitives.size(); ++p)
                if (HasNormalMap(model, source.primitives[p].material) &&
                    !AttributesOf(source.primitives[p].attributes).Has(k_Tangent)) {
                    // The joined tangents are empty as soon as one primitive lacks them, so the
                    // loop asks each primitive itself and names one that has a normal map and no
                    // tangents. The first find ends the search for the whole model.
                    tangentNote = "mesh \"" + meshName() + "\" primitive " + std::to_string(p) +
                                  ": no TANGENT for its normal-mapped material (tangents are generated when drawn)";
                    break;
                }
        out.Meshes.push_back(std::move(mesh));
    }
    // The two notes are added after the loop, each when it was set, so the list holds two lines at
    // most however many meshes there are.
    if (!converter.NonUnitNormals().empty()) out.Notes.push_back(converter.NonUnitNormals());
    if (!tangentNote.empty()) out.Notes.push_back(std::move(tangentNote));
    return out;
}

} // namespace Platform
