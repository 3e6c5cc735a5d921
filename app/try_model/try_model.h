#pragma once

// "Try a model": what `orvanto-viewer run MODEL` does with a .glb or .gltf and no scenario. The
// model becomes a package (a .gltf with its buffers and images through the same packaging as
// `package build`, in memory), is loaded once to check it and measure it, and a journey is made
// for it: the main app hands it over, the user scans, places it where the floor is found, walks
// round it with a picture from each side, and ends the viewer.

#include "app/simulator/scenario.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace Platform::Ar {
struct Environment;
}

namespace OrvantoApp {

// A model that cannot be packaged or loaded; the message is the package's own ("FILE: ...").
class ModelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What was loaded and how large.
struct ModelFacts {
    std::string Source;            // the file given
    bool PackagedInMemory = false; // a .gltf made into a package here
    std::size_t PackageBytes = 0;
    std::size_t Nodes = 0;
    std::size_t Triangles = 0;
    std::size_t Textures = 0;
    std::vector<std::string> Extensions; // the glTF extensions whose data the load decoded
    std::vector<std::string> Ignored;    // used extensions the viewer shows the model without
    double LoadSeconds = 0.0;

    // "5 nodes, 1 200 triangles, 2 textures, extensions decoded: KHR_draco_mesh_compression,
    // loaded in 3.2 ms (a .gltf packaged in memory, 20 480 bytes)"; ignored extensions after the
    // decoded ones when there are any.
    std::string Describe() const;
};

struct PreparedModel {
    std::vector<std::uint8_t> Package; // a .glb
    std::string AssetName;             // the asset the viewer is to load: the package's own name
    std::string RootName;              // the name of the object it places (the asset's root)
    ModelFacts Facts;
    float Height = 0.0f; // of its bounds above its origin, and its radius, in metres
    float Radius = 0.0f;
};

// Reads a .glb, or a .gltf with the files beside it that it names, and loads the package. Throws
// ModelError.
PreparedModel PrepareModel(const std::string& file);

// The package file the hand-over copies, in `folder`: the .glb given, or the packaged bytes
// written there under the model's name. Throws ModelError.
std::string PackageFileFor(const PreparedModel& model, const std::string& givenFile, const std::filesystem::path& folder);

// The journey for the model in the environment's room.
Scenario TryModelScenario(const PreparedModel& model, const std::string& packageFile, const Platform::Ar::Environment& room);

// The whole of it for `run`: the model prepared at construction, the journey on demand; a package
// written for the hand-over lives in a temporary folder of its own, removed with the object.
class TryModel {
public:
    explicit TryModel(std::string file); // throws ModelError
    ~TryModel();
    TryModel(const TryModel&) = delete;
    TryModel& operator=(const TryModel&) = delete;

    // Throws ModelError.
    Scenario Journey(const Platform::Ar::Environment& room);
    const ModelFacts& Facts() const { return m_Model.Facts; }

private:
    std::string m_File;
    PreparedModel m_Model;
    std::filesystem::path m_Folder;
};

} // namespace OrvantoApp
