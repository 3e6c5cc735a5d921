#pragma once

// The model a window shows (`view MODEL`): a .glb or .gltf made into a package as `run MODEL`
// makes it, and watched on disk, so that an author who exports again sees the new version. A
// .gltf is watched with the buffers and images it names. Main thread.

#include "app/try_model/try_model.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace OrvantoApp {

class ModelWatch {
public:
    ModelWatch() = default;
    ~ModelWatch();
    ModelWatch(const ModelWatch&) = delete;
    ModelWatch& operator=(const ModelWatch&) = delete;

    struct Loaded {
        std::string PackageFile; // what the hand-over copies
        std::string AssetName;
        std::string RootName; // of the object it places
        ModelFacts Facts;
    };
    // Loads `file`, which is watched from now on whether it loads or not (so that a fix is
    // picked up). Throws ModelError with the package's message.
    Loaded Load(const std::string& file);

    // True once the watched files have changed since the last Load and then stayed the same for
    // one more look (an exporter writes in parts). Looks at most every quarter of a second.
    bool Changed();
    const std::string& File() const { return m_File; }

private:
    // Sizes and modification times of the watched files ("missing" for one that is not there).
    std::string Signature() const;

    std::string m_File;
    std::vector<std::filesystem::path> m_Beside; // the files a .gltf names
    std::string m_Loaded;                        // the signature at the last Load
    std::string m_Pending;                       // a changed signature seen once
    std::chrono::steady_clock::time_point m_LastLook{};
    std::filesystem::path m_Folder; // packages written for the hand-over
};

} // namespace OrvantoApp
