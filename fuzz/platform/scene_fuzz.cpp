// libFuzzer target of scene files: any text gives nodes and a list of load errors (never an
// exception), and the nodes instantiate into a scene through the content component types.

#include "fuzz/content_types.h"
#include "platform/log/log.h"
#include "platform/scene/runtime.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Platform::Log::SetConsoleEnabled(false);
    Fuzz::ContentTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<Platform::LoadError> errors;
    auto nodes = Platform::ParseSceneText(std::string(reinterpret_cast<const char*>(data), size), "fuzz.scene.json", errors);
    Platform::Runtime scratch(&Fuzz::ContentTypes());
    for (auto& node : nodes) {
        Platform::Template source;
        source.Source = "fuzz.scene.json";
        source.Root = std::move(node);
        scratch.ActiveScene().Instantiate(source, nullptr, &errors);
    }
    scratch.Tick(0.02f);
    return 0;
}
