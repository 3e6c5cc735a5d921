// orvanto-viewer package build DESCRIPTION.json OUT.glb
// orvanto-viewer package inspect FILE
//
// build writes a content package from its JSON description (see platform/bundle/package_builder.h);
// the file is written whole to a temporary name beside OUT and renamed over it, so a failed build
// never leaves a half-written package. inspect lists a package's assets, nodes and components and
// instantiates every asset through the component registry; any reference that does not hold is
// printed with its node path and the exit status is 1.

#include "app/arguments.h"
#include "app/command.h"

#include "platform/bundle/asset_bundle.h"
#include "platform/bundle/package_builder.h"
#include "platform/bundle/package_inspector.h"
#include "platform/fs/files.h"
#include "platform/log/log.h"
#include "platform/scene/component_registry.h"

#if __has_include("platform/input/input_module.h")
#include "platform/input/input_module.h"
#define ORVANTO_HAS_INPUT_MODULE 1
#endif
#if __has_include("platform/render/render_module.h")
#include "platform/render/render_module.h"
#define ORVANTO_HAS_RENDER_MODULE 1
#endif
#if __has_include("platform/ui/ui_module.h")
#include "platform/ui/ui_module.h"
#define ORVANTO_HAS_UI_MODULE 1
#endif
#if __has_include("interaction/components.h")
#include "interaction/components.h"
#define ORVANTO_HAS_INTERACTION 1
#endif

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace OrvantoApp {
namespace {

namespace fs = std::filesystem;

// `Status`: k_ExitUsage for input that cannot be used, k_ExitFailed for a package found bad.
class CommandError : public std::runtime_error {
public:
    explicit CommandError(const std::string& what, int status = k_ExitUsage) : std::runtime_error(what), Status(status) {}
    int Status;
};

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    if (auto problem = InputFileProblem(path)) throw CommandError(path + ": " + *problem);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CommandError(path + ": cannot be opened");
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw CommandError(path + ": cannot be read");
    return bytes;
}

// Replaced whole (temporary file beside the target, flushed, renamed over it); an output path
// that exists and is not a regular file (a folder, a device) is refused, never replaced.
void WriteFileReplacing(const fs::path& target, const std::vector<std::uint8_t>& bytes) {
    std::error_code ec;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    fs::create_directories(folder, ec);
    if (ec) throw CommandError(folder.string() + ": cannot create the folder: " + ec.message());
    try {
        Platform::Fs::ReplaceAtomically(target.string(), bytes);
    } catch (const std::system_error& e) {
        throw CommandError(e.what());
    }
}

int Build(const std::string& descriptionPath, const std::string& outPath) {
    const std::vector<std::uint8_t> text = ReadFile(descriptionPath);
    nlohmann::json description = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (description.is_discarded()) throw CommandError(descriptionPath + ": not valid JSON");
    std::vector<std::uint8_t> package;
    try {
        package = Platform::BuildPackage(description);
    } catch (const Platform::PackageDescriptionError& e) {
        throw CommandError(descriptionPath + ": " + e.what());
    }
    // What we write must be what we read.
    std::string reason;
    if (!Platform::AssetBundle::LoadFromMemory(package, &reason))
        throw CommandError(descriptionPath + ": the built package does not load: " + reason);
    WriteFileReplacing(outPath, package);
    std::printf("%s: %zu bytes\n", outPath.c_str(), package.size());
    return 0;
}

// The component types that presentation content may use.
void RegisterContentTypes(Platform::ComponentRegistry& registry) {
#ifdef ORVANTO_HAS_INPUT_MODULE
    Platform::InputModule::RegisterComponents(registry);
#endif
#ifdef ORVANTO_HAS_RENDER_MODULE
    Platform::RenderModule::RegisterComponents(registry);
#endif
#ifdef ORVANTO_HAS_UI_MODULE
    Platform::UiModule::RegisterComponents(registry);
#endif
#ifdef ORVANTO_HAS_INTERACTION
    Orvanto::RegisterInteractionComponents(registry);
#endif
    (void)registry;
}

nlohmann::ordered_json ReportJson(const std::string& path, const Platform::PackageReport& report) {
    auto out = JsonResult("package inspect", report.Ok(), report.Ok() ? std::string() : report.Problems.front());
    out["file"] = path;
    out["package"] = report.Name;
    out["meshes"] = report.MeshCount;
    out["materials"] = report.MaterialCount;
    nlohmann::ordered_json assets = nlohmann::ordered_json::array();
    for (const auto& asset : report.Assets) {
        nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
        for (const auto& node : asset.Nodes)
            nodes.push_back({{"path", node.Path}, {"name", node.Name}, {"tag", node.Tag}, {"active", node.Active}, {"mesh", node.Mesh},
                             {"materials", node.Materials}, {"components", node.Components}});
        assets.push_back({{"name", asset.Name}, {"nodes", std::move(nodes)}});
    }
    out["assets"] = std::move(assets);
    out["problems"] = report.Problems;
    return out;
}

int Inspect(const std::string& path, bool json) {
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    std::string reason;
    auto bundle = Platform::AssetBundle::LoadFromMemory(bytes, &reason);
    if (!bundle) throw CommandError(path + ": not a content package: " + reason, k_ExitFailed);

    Platform::ComponentRegistry registry;
    RegisterContentTypes(registry);
    // The report prints every problem; the log would print them a second time.
    Platform::Log::SetConsoleEnabled(false);
    Platform::PackageReport report = Platform::InspectPackage(*bundle, registry);
    Platform::Log::SetConsoleEnabled(true);
    if (json) PrintJson(ReportJson(path, report));
    else std::fputs(report.ToText().c_str(), stdout);
    return report.Ok() ? k_ExitSuccess : k_ExitFailed;
}

const Registrar k_Package{"package", [](CLI::App& app, CommandContext& context) {
    CLI::App* package = app.add_subcommand("package", "Build and inspect content packages");
    package->require_subcommand(1);

    auto description = std::make_shared<std::string>();
    auto out = std::make_shared<std::string>();
    CLI::App* build = package->add_subcommand("build", "Build a content package (.glb) from a JSON description");
    build->add_option("DESCRIPTION", *description, "The package description (JSON)")->required();
    build->add_option("OUT", *out, "The package file to write")->required();
    build->callback([description, out, &context] {
        try {
            context.ExitCode = Build(*description, *out);
        } catch (const CommandError& e) {
            std::fprintf(stderr, "orvanto-viewer package build: %s\n", e.what());
            context.ExitCode = e.Status;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "orvanto-viewer package build: %s\n", e.what());
            context.ExitCode = k_ExitUsage;
        }
    });

    auto file = std::make_shared<std::string>();
    CLI::App* inspect = package->add_subcommand("inspect", "List a package's assets and check every reference in it");
    inspect->add_option("FILE", *file, "The package file")->required();
    auto json = std::make_shared<bool>(false);
    inspect->add_flag("--json", *json, "The listing and the problems as one JSON object on one line");
    inspect->callback([file, json, &context] {
        auto fail = [&](const std::string& message, int status) {
            std::fprintf(stderr, "orvanto-viewer package inspect: %s\n", message.c_str());
            if (*json) PrintJson(JsonResult("package inspect", false, message));
            context.ExitCode = status;
        };
        try {
            context.ExitCode = Inspect(*file, *json);
        } catch (const CommandError& e) {
            fail(e.what(), e.Status);
        } catch (const std::exception& e) {
            fail(e.what(), k_ExitUsage);
        }
    });
}};

} // namespace
} // namespace OrvantoApp
