// libFuzzer target of template files (one JSON node, as the tracker templates are): any text is
// refused as not one node or gives a node and its load errors, and the node instantiates.

#include "fuzz/content_types.h"
#include "platform/log/log.h"
#include "platform/scene/runtime.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_file.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Platform::Log::SetConsoleEnabled(false);
    Fuzz::ContentTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // As the template field reads a template resource.
    nlohmann::json node = nlohmann::json::parse(data, data + size, nullptr, false);
    if (node.is_discarded() || !node.is_object()) return 0;
    std::vector<Platform::LoadError> errors;
    Platform::Template source;
    source.Source = "fuzz-template";
    source.Root = Platform::ParseTemplateNode(node, "fuzz-template", errors);
    Platform::Runtime scratch(&Fuzz::ContentTypes());
    scratch.ActiveScene().Instantiate(source, nullptr, &errors);
    scratch.Tick(0.02f);
    return 0;
}
