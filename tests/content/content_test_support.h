#pragma once

// Packages and folders for the content tests: a real .glb built from a description, written into
// a fresh temporary folder.

#include "platform/bundle/package_builder.h"
#include "tests/support/temp_folder.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ContentTest {

using TempFolder = TestSupport::TempFolder;

// One package "<name>" whose one asset "<asset>" is a red box with a child.
inline nlohmann::json Description(const std::string& name = "testpackage", const std::string& asset = "presentation") {
    nlohmann::json d = nlohmann::json::parse(R"({
        "meshes": [{"name": "box", "type": "box", "size": [1, 1, 1]}],
        "materials": [{"name": "red", "color": [1, 0, 0, 1]}],
        "nodes": [{"name": "ASSET", "mesh": "box", "materials": ["red"], "children": [{"name": "child"}]}]
    })");
    d["name"] = name;
    d["nodes"][0]["name"] = asset;
    return d;
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string WritePackage(const TempFolder& folder, const std::string& file,
                                const nlohmann::json& description = Description()) {
    const std::string path = folder.File(file);
    WriteBytes(path, Platform::BuildPackage(description));
    return path;
}

} // namespace ContentTest
