// libFuzzer target of the content package loader and `package inspect`'s checks: any bytes either
// are refused with a reason or load into a package whose every asset instantiates, reporting its
// problems, and whose unload leaves its templates empty.

#include "fuzz/content_types.h"
#include "platform/bundle/asset_bundle.h"
#include "platform/bundle/package_inspector.h"
#include "platform/log/log.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Platform::Log::SetConsoleEnabled(false);
    Fuzz::ContentTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string reason;
    auto bundle = Platform::AssetBundle::LoadFromMemory(std::span(data, size), &reason);
    if (!bundle) {
        if (reason.empty()) __builtin_trap(); // a refusal must say why
        return 0;
    }
    Platform::PackageReport report = Platform::InspectPackage(*bundle, Fuzz::ContentTypes());
    (void)report.ToText();
    bundle->Unload(true);
    for (const auto& name : bundle->AssetNames())
        if (bundle->LoadAsset(name)) __builtin_trap(); // an unloaded package gives no templates
    return 0;
}
