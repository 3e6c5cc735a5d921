/*
 * Turns a model file into a checked, measured package and then into a scenario that shows it from
 * four sides. PrepareModel reads the bytes, packages a .gltf, loads the result once and fills in
 * the facts, the height and the radius. TryModel keeps that result; each Journey call settles
 * which file is handed over and has TryModelScenario place the taps and cameras from the
 * measurements and the room's floor. Problems with the model's files, packaging or loading leave
 * as ModelError. A written package lasts as long as its TryModel, so that object must outlive any
 * run of the scenario.
 */
#include "app/try_model/try_model.h"

#include "platform/ar/environment.h"
#include "platform/ar/pose.h"
#include "platform/bundle/asset_bundle.h"
#include "platform/bundle/model_packager.h"
#include "platform/fs/files.h"
#include "platform/scene/transform.h"

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>

namespace OrvantoApp {

namespace fs = std::filesystem;

namespace {

// Ignores the case of the file's extension, so MODEL.GLB matches ".glb"; the extension passed in
// must be lower case with its dot. The unsigned char cast is needed because tolower is undefined
// for negative values.
bool HasExtension(const std::string& file, std::string_view extension) {
    std::string lower = fs::path(file).extension().string();
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == extension;
}

std::vector<std::uint8_t> ReadWhole(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) throw ModelError(file.string() + ": no such file");
    if (!fs::is_regular_file(file, ec)) throw ModelError(file.string() + ": not a regular file");
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The iterators read the buffer directly and set no flags on the stream; a file that could not
    // be opened shows here as a failure without end-of-file.
    if (!in && !in.eof()) throw ModelError(file.string() + ": cannot be read");
    return bytes;
}

// A file a .gltf names beside itself: only plain relative paths inside its folder, as `package
// build` reads them, so that a model cannot make the viewer read other files of the machine.
std::vector<std::uint8_t> ReadBeside(const fs::path& folder, const std::string& relative) {
    const fs::path path(relative);
    bool plain = !relative.empty() && path.is_relative() && !path.has_root_name() && relative.find('\\') == std::string::npos;
    // Compared part by part, not searched for in the text: "a..b.png" passes, "tex/../b.png" does
    // not.
    for (const auto& part : path) plain = plain && part != "..";
    if (!plain) throw ModelError("\"" + relative + "\": only files beside the model (relative paths without \"..\") are read");
    return ReadWhole(folder / path);
}

// The JSON chunk of a .glb (the package is one: it loaded).
nlohmann::json GlbJson(const std::vector<std::uint8_t>& glb) {
    // A .glb starts with a 12-byte header and an 8-byte chunk header, so the JSON begins at byte
    // 20 and its length stands at byte 12. Data that is too short gives null and bad JSON a
    // discarded value; callers test is_object(), which is false for both.
    if (glb.size() < 20) return {};
    std::uint32_t length = 0;
    std::memcpy(&length, glb.data() + 12, 4);
    // Widened before adding: in 32 bits a length of 0xFFFFFFF0 plus 20 would wrap round to 4 and
    // pass the check.
    if (20 + static_cast<std::size_t>(length) > glb.size()) return {};
    return nlohmann::json::parse(glb.begin() + 20, glb.begin() + 20 + length, nullptr, false);
}

// Starts inside out, so the first point replaces both ends. Every point updates all three axes, so
// looking at x alone is enough to tell that none was added.
struct Bounds {
    glm::vec3 Min{std::numeric_limits<float>::max()};
    glm::vec3 Max{-std::numeric_limits<float>::max()};
    bool Empty() const { return Min.x > Max.x; }
};

// Walks the asset's nodes: triangles of every mesh drawn, and the bounds in the root's frame
// (its own scale kept; its place and turn are where the viewer puts it).
void Walk(const Platform::TemplateNode& node, const Platform::TemplateAssets& assets, const glm::mat4& toRoot,
          std::size_t& triangles, Bounds& bounds) {
    if (node.MeshIndex >= 0 && static_cast<std::size_t>(node.MeshIndex) < assets.Meshes.size() &&
        assets.Meshes[static_cast<std::size_t>(node.MeshIndex)]) {
        const Platform::Mesh& mesh = *assets.Meshes[static_cast<std::size_t>(node.MeshIndex)];
        // Three indices make a triangle, or three positions when the mesh has no indices. A mesh
        // used by two nodes counts twice, as it is drawn twice.
        triangles += (mesh.Indices.size() ? mesh.Indices.size() : mesh.Positions.size()) / 3;
        // The bits of the number choose the corner: 5 is binary 101, so maximum x, minimum y,
        // maximum z. All eight are needed because a rotation can make any of them the outermost;
        // the box found may be larger than the mesh itself.
        for (int corner = 0; corner < 8; ++corner) {
            const glm::vec3 local((corner & 1) ? mesh.BoundsMax.x : mesh.BoundsMin.x,
                                  (corner & 2) ? mesh.BoundsMax.y : mesh.BoundsMin.y,
                                  (corner & 4) ? mesh.BoundsMax.z : mesh.BoundsMin.z);
            const glm::vec3 p = glm::vec3(toRoot * glm::vec4(local, 1.0f));
            bounds.Min = glm::min(bounds.Min, p);
            bounds.Max = glm::max(bounds.Max, p);
        }
    }
    for (const auto& child : node.Children) {
        // Read from the right: the child is scaled, turned, moved, and then carried through its
        // parents. Another order would put turned or scaled children in the wrong place.
        const glm::mat4 m = toRoot * glm::translate(glm::mat4(1.0f), child.Position) * glm::toMat4(child.Rotation) *
                            glm::scale(glm::mat4(1.0f), child.Scale);
        Walk(child, assets, m, triangles, bounds);
    }
}

// A space goes in wherever a multiple of three digits remains: 20480 becomes "20 480". The test of
// i keeps 480 from starting with a space.
std::string Grouped(std::size_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += ' ';
        out += digits[i];
    }
    return out;
}

} // namespace

// An empty list of decoded extensions reads "none", while the ignored ones are left out altogether
// when there are none.
std::string ModelFacts::Describe() const {
    auto list = [](const std::vector<std::string>& names) {
        std::string text;
        for (const auto& e : names) text += (text.empty() ? "" : ", ") + e;
        return text.empty() ? std::string("none") : text;
    };
    return fmt::format("{} node{}, {} triangle{}, {} texture{}, extensions decoded: {}{}, loaded in {:.1f} ms ({}, {} bytes)",
                       Nodes, Nodes == 1 ? "" : "s", Grouped(Triangles), Triangles == 1 ? "" : "s", Textures,
                       Textures == 1 ? "" : "s", list(Extensions), Ignored.empty() ? "" : " (ignored: " + list(Ignored) + ")",
                       LoadSeconds * 1e3, PackagedInMemory ? "a .gltf packaged in memory" : "a .glb", Grouped(PackageBytes));
}

PreparedModel PrepareModel(const std::string& file) {
    const bool gltf = HasExtension(file, ".gltf");
    if (!gltf && !HasExtension(file, ".glb")) throw ModelError(file + ": expected a .glb or .gltf model");
    PreparedModel model;
    model.Facts.Source = file;
    model.Facts.PackagedInMemory = gltf;
    // Kept after packaging, because the extension list further down is read from the original
    // .gltf text.
    const std::vector<std::uint8_t> bytes = ReadWhole(file);
    if (gltf) {
        // A bare name such as "chair.gltf" has no parent path; its neighbours are then looked for
        // in the current folder.
        const fs::path folder = fs::path(file).has_parent_path() ? fs::path(file).parent_path() : fs::path(".");
        try {
            // The packager calls back for each file it needs. A ModelError from ReadBeside names
            // only that file, so the model's name is put in front when it is caught.
            model.Package = Platform::PackageModel(
                bytes, fs::path(file).filename().string(),
                [&](const std::string& relative) { return ReadBeside(folder, relative); }, nullptr);
        } catch (const ModelError& e) {
            throw ModelError(file + ": " + e.what());
        } catch (const Platform::PackageDescriptionError& e) {
            throw ModelError(file + ": " + e.what());
        }
    } else {
        model.Package = bytes;
    }
    model.Facts.PackageBytes = model.Package.size();

    // Loaded as the viewer will load it, so that a model it cannot show fails here, at once.
    std::string reason;
    // Times the load alone, without reading the file or packaging it.
    const auto start = std::chrono::steady_clock::now();
    const auto bundle = Platform::AssetBundle::LoadFromMemory(model.Package, &reason, fs::path(file).filename().string());
    model.Facts.LoadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!bundle) throw ModelError(file + ": " + reason);
    model.AssetName = bundle->Name();
    if (model.AssetName.empty()) throw ModelError(file + ": the package has no name to hand it over by");

    // Counts the nodes of the finished package, which for a .gltf is the packager's output and not
    // the source file.
    const nlohmann::json json = GlbJson(model.Package);
    if (json.is_object())
        if (auto nodes = json.find("nodes"); nodes != json.end() && nodes->is_array()) model.Facts.Nodes = nodes->size();
    // The model's own list: packaging may already have decoded (and so dropped) an extension.
    std::set<std::string> used;
    // For a .glb both pointers in the loop lead to the same content; the set drops the duplicates
    // and also sorts the names for the facts.
    const nlohmann::json source = gltf ? nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false) : json;
    for (const nlohmann::json* j : {&source, &json})
        if (j->is_object())
            if (auto list = j->find("extensionsUsed"); list != j->end() && list->is_array())
                for (const auto& e : *list)
                    if (e.is_string()) used.insert(e.get<std::string>());
    // Only these two compression extensions count as decoded; every other name goes to the ignored
    // list.
    for (const std::string& e : used)
        (e == "KHR_draco_mesh_compression" || e == "EXT_meshopt_compression" ? model.Facts.Extensions : model.Facts.Ignored)
            .push_back(e);
    model.Facts.Textures = bundle->Assets() ? bundle->Assets()->Textures.size() : 0;
    // The asset is the whole default scene (or the root of that name); its template is read only,
    // nothing is instantiated, and its content is checked by the viewer's own load.
    if (const auto asset = bundle->PeekAsset(model.AssetName)) {
        model.RootName = asset->Root.Name;
        Bounds bounds;
        // Starts with the root's scale only, since Walk applies positions and rotations just for
        // children. The root's own mesh is still counted.
        Walk(asset->Root, *asset->Assets, glm::scale(glm::mat4(1.0f), asset->Root.Scale), model.Facts.Triangles, bounds);
        if (!bounds.Empty()) {
            // Height is measured from the origin up, so a model wholly below it gets 0. Radius is
            // half the box's diagonal: a 2 x 1 x 2 box has a diagonal of 3 and a radius of 1.5.
            // Without meshes both stay 0.
            model.Height = std::max(0.0f, bounds.Max.y);
            model.Radius = 0.5f * glm::length(bounds.Max - bounds.Min);
        }
    }
    // Comes last, after the names, counts and measurements have been copied into the model.
    bundle->Unload(true);
    return model;
}

// A given .glb is used where it is, by absolute path, and `folder` is then ignored and may be
// empty.
std::string PackageFileFor(const PreparedModel& model, const std::string& givenFile, const fs::path& folder) {
    if (!model.Facts.PackagedInMemory) return fs::absolute(givenFile).string();
    // Named as the model, so that the copy the viewer loads gives an unnamed scene the same name.
    const fs::path file = folder / (fs::path(givenFile).stem().string() + ".glb");
    try {
        Platform::Fs::ReplaceAtomically(file.string(), model.Package);
    } catch (const std::exception& e) {
        throw ModelError(file.string() + ": the package cannot be written: " + e.what());
    }
    return file.string();
}

Scenario TryModelScenario(const PreparedModel& model, const std::string& packageFile, const Platform::Ar::Environment& room) {
    using nlohmann::json;
    // Where the floor is found: the lowest upward plane of the room, the first to appear of equals.
    const Platform::Ar::PlaneDesc* floor = nullptr;
    // Heights within 1 mm count as equal. A plane at 0 m appearing after 2 s loses to one at
    // 0.0005 m appearing after 1 s, as the user would find that one first.
    for (const auto& plane : room.Planes) {
        if (plane.Type != Platform::Ar::PlaneType::HorizontalUpward) continue;
        if (!floor || plane.Pose.Position.y < floor->Pose.Position.y - 1e-3f ||
            (std::abs(plane.Pose.Position.y - floor->Pose.Position.y) <= 1e-3f && plane.AppearTime < floor->AppearTime))
            floor = &plane;
    }
    // Without a floor the origin stands in for it, and without a camera path a viewpoint 1.5 m up
    // and 1.5 m back with a 60 degree view; front() must not be called on an empty path.
    const glm::vec3 base = floor ? floor->Pose.Position : glm::vec3(0.0f);
    const glm::vec3 eye = room.Camera.empty() ? glm::vec3(0.0f, 1.5f, -1.5f) : room.Camera.front().Position;
    const float fov = room.Camera.empty() ? 60.0f : room.Camera.front().FieldOfView;

    // Far enough for the whole model to fill about two thirds of the picture's width (a phone
    // held upright, 9:16, sees less across than up), and no closer than a person would stand.
    constexpr float k_Aspect = 9.0f / 16.0f;
    const float radius = std::max(model.Radius, 0.1f);
    // Half the picture's width at distance d is d * tan(fov / 2) * 9/16, and the factor 1.5 makes
    // the radius two thirds of that. With 60 degrees and a radius of 0.5 this gives about 2.31 m;
    // a radius of 0.1 gives 0.46, raised to 0.8.
    const float distance = std::max(0.8f, radius / (std::tan(glm::radians(fov) * 0.5f) * k_Aspect) * 1.5f);
    const glm::vec3 centre = base + glm::vec3(0.0f, model.Height * 0.5f, 0.0f);
    // The angle runs from +z towards +x, which is why x takes the sine and z the cosine below.
    // "front" is thus the side the room's camera starts on.
    const float front = std::atan2(eye.x - base.x, eye.z - base.z);

    json steps = json::array();
    steps.push_back({{"time", 0}, {"do", "handover"}, {"package", packageFile}, {"name", model.AssetName}, {"version", 1}});
    steps.push_back({{"_", "Scanning: the camera follows the room's path until the floor is found."},
                     {"do", "wait"},
                     {"state", "ObjectPlacing"},
                     {"timeout", 20}});
    steps.push_back({{"do", "wait"}, {"seconds", 0.5}});
    // With a floor the tap is aimed at its point in the world; otherwise at a fixed point of the
    // picture.
    if (floor)
        steps.push_back({{"do", "tap"}, {"world", {base.x, base.y, base.z}}});
    else
        steps.push_back({{"do", "tap"}, {"viewport", {0.5, 0.3}}});
    steps.push_back({{"do", "expectState"}, {"state", "Presentation"}});
    steps.push_back({{"do", "expectEvent"}, {"event", "AssetBundlePlaced"}});
    if (!model.RootName.empty()) steps.push_back({{"do", "expectActive"}, {"object", "**/" + model.RootName}});
    // Round the model, a quarter at a time, to the user's right.
    static constexpr const char* k_Sides[] = {"front", "right", "back", "left"};
    for (int side = 0; side < 4; ++side) {
        // For an eye at z = -1.5 and the base at the origin, the angles are 180, 90, 0 and -90
        // degrees: the camera stands at -z, +x, +z and -x in turn.
        const float angle = front - glm::radians(90.0f) * static_cast<float>(side);
        // Raised by 0.45 of the distance to look down a little, so the camera is about 1.1 times
        // `distance` from the centre.
        const glm::vec3 at = centre + glm::vec3(std::sin(angle) * distance, distance * 0.45f, std::cos(angle) * distance);
        const glm::vec3 rotation = Platform::Transform::ToEuler(Platform::Ar::LookRotation(centre - at));
        steps.push_back({{"do", "camera"}, {"position", {at.x, at.y, at.z}}, {"rotation", {rotation.x, rotation.y, rotation.z}}});
        steps.push_back({{"do", "wait"}, {"seconds", 0.5}});
        steps.push_back({{"do", "snapshot"}, {"name", k_Sides[side]}});
    }
    steps.push_back({{"do", "camera"}, {"follow", "path"}});
    steps.push_back({{"do", "wait"}, {"seconds", 0.5}});
    steps.push_back({{"do", "quit"}});

    json scenario{
        {"description", "Try a model: the main app hands over " + fs::path(model.Facts.Source).filename().string() +
                            "; the user scans, places it where the floor is found, walks round it with a picture from each side, "
                            "and ends the viewer."},
        {"steps", steps}};
    // The journey goes through ParseScenario as JSON; the text in brackets stands where a file
    // name would.
    Scenario parsed = ParseScenario(scenario, "(try a model: " + model.Facts.Source + ")");
    parsed.Folder = fs::path(packageFile).parent_path().string();
    return parsed;
}

// m_File is declared before m_Model and so is initialized first; PrepareModel reads the member
// because the parameter has been moved from.
TryModel::TryModel(std::string file) : m_File(std::move(file)), m_Model(PrepareModel(m_File)) {}

TryModel::~TryModel() {
    std::error_code ec;
    if (!m_Folder.empty()) fs::remove_all(m_Folder, ec);
}

Scenario TryModel::Journey(const Platform::Ar::Environment& room) {
    // The folder is made once; later calls write the package into it again.
    if (m_Model.Facts.PackagedInMemory && m_Folder.empty()) {
        std::string pattern = (fs::temp_directory_path() / "orvanto-model-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable string. The
        // member is set only after success, so the destructor never removes a folder that was not
        // made.
        if (!::mkdtemp(pattern.data()))
            throw ModelError("cannot make a temporary folder in " + fs::temp_directory_path().string());
        m_Folder = pattern;
    }
    return TryModelScenario(m_Model, PackageFileFor(m_Model, m_File, m_Folder), room);
}

} // namespace OrvantoApp
