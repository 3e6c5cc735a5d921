/*
 * Turns a compressed Draco triangle mesh into plain index and float arrays, charging a shared
 * budget ahead of each large allocation. DecodeDraco reads the stream's header to pick a decoder
 * class, and Decode runs that class wrapped in BoundedDecoder, whose overrides charge first for
 * the connectivity and then for the attributes. A refused charge travels through Draco as a plain
 * failure and becomes a PackageError again once the decoder has returned. DecodeDraco then copies
 * indices and requested attributes out of the temporary mesh, charging for those copies as well.
 */
#include "platform/bundle/draco_decoder.h"

#include "platform/bundle/gltf_template_loader.h"

#include <draco/compression/decode.h>
#include <draco/compression/mesh/mesh_edgebreaker_decoder.h>
#include <draco/compression/mesh/mesh_sequential_decoder.h>
#include <draco/core/draco_types.h>
#include <draco/core/varint_decoding.h>

#include <fmt/format.h>

#include <algorithm>
#include <optional>

namespace Platform {

namespace {

// What Draco allocates per face and per vertex while it rebuilds the connectivity (corner
// table, traversal state, the faces themselves), measured with libdraco 1.5 and rounded up.
constexpr std::uint64_t k_BytesPerFace = 64;
constexpr std::uint64_t k_BytesPerVertex = 48;
// Per attribute value component: the entropy-coded symbols, the portable (quantized) values and
// the final ones, at least 4 bytes each.
constexpr std::uint64_t k_CopiesPerComponent = 3;

// A Draco mesh decoder that charges the budget before each allocation that grows with the
// stream's counts. A refusal is kept and the decoder stops; the caller throws it.
template <class Base>
class BoundedDecoder : public Base {
public:
    BoundedDecoder(DecodeBudget& budget, std::string where) : m_Budget(budget), m_Where(std::move(where)) {}

    // Set by Charge when the budget refuses. Draco's own status would only report a general
    // failure, so the reason is kept here.
    std::optional<std::string> Refusal;

protected:
    bool DecodeConnectivity() override {
        // The copy has its own read position, so the base class still finds these counts unread
        // when it decodes them itself.
        draco::DecoderBuffer peek = *this->buffer();
        const std::uint16_t version = this->bitstream_version();
        // Older streams store a count as a fixed 32-bit integer, newer ones as a varint.
        // Sequential streams switch at 2.2, edgebreaker streams at 2.0.
        auto count = [&](std::uint32_t& out) {
            return version < DRACO_BITSTREAM_VERSION(2, 0) ||
                           (std::is_same_v<Base, draco::MeshSequentialDecoder> && version < DRACO_BITSTREAM_VERSION(2, 2))
                       ? peek.Decode(&out)
                       : draco::DecodeVarint(&out, &peek);
        };
        std::uint32_t faces = 0, vertices = 0;
        // The two encodings store their counts in opposite order: faces first for sequential,
        // vertices first for edgebreaker.
        if constexpr (std::is_same_v<Base, draco::MeshSequentialDecoder>) {
            if (!count(faces) || !count(vertices)) return false;
        } else {
            std::uint32_t added = 0;
            if (version < DRACO_BITSTREAM_VERSION(2, 2) && !count(added)) return false;
            if (!count(vertices) || !count(faces)) return false;
            vertices += added;
        }
        // Kept for DecodeAllAttributes, which Draco calls after the connectivity is done.
        m_Faces = faces;
        // For 1000 faces and 600 vertices this charges 64000 + 28800 = 92800 bytes. The && keeps
        // the base class from starting when the charge is refused.
        return Charge(faces * k_BytesPerFace + static_cast<std::uint64_t>(vertices) * k_BytesPerVertex,
                      fmt::format("Draco connectivity of {} faces and {} vertices", faces, vertices)) &&
               Base::DecodeConnectivity();
    }

    bool DecodeAllAttributes() override {
        // Every attribute of the stream is decoded, named in the glTF file or not. Values are
        // per point, and a mesh has at most three per face.
        const draco::PointCloud& cloud = *this->point_cloud();
        const std::uint64_t values = std::max<std::uint64_t>(cloud.num_points(), m_Faces * 3);
        for (int i = 0; i < cloud.num_attributes(); ++i) {
            const draco::PointAttribute& a = *cloud.attribute(i);
            // Narrow types count as 4 bytes because their intermediate values take that much. The
            // floor also absorbs the -1 that DataTypeLength gives for an invalid type, which would
            // turn into a huge unsigned number.
            const auto size = static_cast<std::uint64_t>(std::max(4, draco::DataTypeLength(a.data_type())));
            // With 2 faces and 4 points, values is 6, so a float attribute of 3 components costs 6
            // * 3 * 4 * 3 = 216 bytes.
            if (!Charge(values * static_cast<std::uint64_t>(a.num_components()) * size * k_CopiesPerComponent,
                        fmt::format("Draco attribute {} of {} components", a.unique_id(), a.num_components())))
                return false;
        }
        return Base::DecodeAllAttributes();
    }

private:
    // Draco's overrides report failure by returning false, so a PackageError is turned into that
    // here instead of unwinding through the library.
    bool Charge(std::uint64_t bytes, const std::string& what) {
        try {
            m_Budget.Charge(bytes, m_Where + ": " + what);
            return true;
        } catch (const PackageError& e) {
            Refusal = e.what();
            return false;
        }
    }

    DecodeBudget& m_Budget;
    std::string m_Where;
    std::uint64_t m_Faces = 0;
};

template <class Base>
std::unique_ptr<draco::Mesh> Decode(std::span<const std::uint8_t> bytes, DecodeBudget& budget, const std::string& where) {
    draco::DecoderBuffer buffer;
    // Init keeps a pointer and copies nothing, so bytes must stay alive until decoding ends.
    buffer.Init(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    BoundedDecoder<Base> decoder(budget, where);
    auto mesh = std::make_unique<draco::Mesh>();
    const draco::DecoderOptions options;
    const draco::Status status = decoder.Decode(options, &buffer, mesh.get());
    // Tested before the status, since a refusal also makes the status fail and its message would
    // hide the real reason.
    if (decoder.Refusal) throw PackageError(*decoder.Refusal);
    if (!status.ok()) throw PackageError(where + ": the Draco data does not decode: " + status.error_msg_string());
    return mesh;
}

} // namespace

DracoPrimitive DecodeDraco(std::span<const std::uint8_t> bytes, const std::map<std::string, int>& attributes,
                           DecodeBudget& budget, const std::string& where) {
    // This buffer serves only to look at the header; Decode starts again from the first byte with
    // its own.
    draco::DecoderBuffer header;
    header.Init(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    draco::DracoHeader info{};
    if (!draco::PointCloudDecoder::DecodeHeader(&header, &info).ok())
        throw PackageError(where + ": the Draco data has no Draco header");
    if (info.encoder_type != draco::TRIANGULAR_MESH) throw PackageError(where + ": the Draco data is not a triangle mesh");
    std::unique_ptr<draco::Mesh> mesh;
    if (info.encoder_method == draco::MESH_EDGEBREAKER_ENCODING)
        mesh = Decode<draco::MeshEdgebreakerDecoder>(bytes, budget, where);
    else if (info.encoder_method == draco::MESH_SEQUENTIAL_ENCODING)
        mesh = Decode<draco::MeshSequentialDecoder>(bytes, budget, where);
    else
        throw PackageError(where + ": the Draco data uses an unknown encoding method");

    DracoPrimitive out;
    out.Points = mesh->num_points();
    out.KeepsPointOrder = info.encoder_method == draco::MESH_SEQUENTIAL_ENCODING;
    const std::uint64_t faces = mesh->num_faces();
    // Three 4-byte indices per face, in addition to what the decoder charged for its own mesh.
    budget.Charge(faces * 12, where + ": Draco indices");
    out.Indices.reserve(faces * 3);
    for (draco::FaceIndex f(0); f < static_cast<std::uint32_t>(faces); ++f)
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t i = mesh->face(f)[k].value();
            // Keeps the promise that each index is below Points, so callers can index the
            // attribute arrays with it.
            if (i >= out.Points) throw PackageError(where + ": Draco index " + std::to_string(i) + " is past the last vertex");
            out.Indices.push_back(i);
        }
    for (const auto& [name, id] : attributes) {
        // A negative id counts as missing; cast to unsigned, -1 would become 4294967295 and be
        // looked up as a real id.
        const draco::PointAttribute* attribute = id >= 0 ? mesh->GetAttributeByUniqueId(static_cast<std::uint32_t>(id)) : nullptr;
        if (!attribute) throw PackageError(fmt::format("{}: the Draco data has no attribute {} for {}", where, id, name));
        const int components = attribute->num_components();
        if (components < 1 || components > 4)
            throw PackageError(fmt::format("{}: the Draco attribute {} for {} has {} components", where, id, name, components));
        budget.Charge(static_cast<std::uint64_t>(out.Points) * static_cast<std::uint64_t>(components) * 4,
                      where + ": Draco attribute " + name);
        auto values =
            std::make_shared<std::vector<float>>(static_cast<std::size_t>(out.Points) * static_cast<std::size_t>(components));
        // Points may share one stored value, so mapped_index finds it and the output repeats it
        // per point. Point 5 of a 3-component attribute starts at float 15.
        for (draco::PointIndex i(0); i < out.Points; ++i)
            if (!attribute->ConvertValue<float>(attribute->mapped_index(i), static_cast<std::int8_t>(components),
                                                values->data() +
                                                    static_cast<std::size_t>(i.value()) * static_cast<std::size_t>(components)))
                throw PackageError(where + ": the Draco attribute for " + name + " does not convert to numbers");
        // Unnormalized integers, such as joint numbers, set the flag; normalized ones do not, as
        // ConvertValue has already scaled them.
        out.Attributes[name] = {components, std::move(values),
                                draco::IsDataTypeIntegral(attribute->data_type()) && !attribute->normalized()};
    }
    return out;
}

} // namespace Platform
