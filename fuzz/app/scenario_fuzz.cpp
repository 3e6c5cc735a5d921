// libFuzzer target of the simulator's scenario files: any text either is refused with a
// ScenarioError or gives a scenario.

#include "app/simulator/scenario.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        OrvantoApp::ParseScenarioText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.scenario.json");
    } catch (const OrvantoApp::ScenarioError&) {}
    return 0;
}
