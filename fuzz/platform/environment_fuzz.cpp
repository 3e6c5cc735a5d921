// libFuzzer target of the AR environment description: any text either is refused with an
// EnvironmentError or gives an environment.

#include "platform/ar/environment.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        Platform::Ar::ParseEnvironmentText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json");
    } catch (const Platform::Ar::EnvironmentError&) {}
    return 0;
}
