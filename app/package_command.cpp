// orvanto-viewer package build DESCRIPTION.json OUT.glb
// orvanto-viewer package inspect FILE
//
// build writes a content package from its JSON description (see platform/bundle/package_builder.h);
// the file is written whole to a temporary name beside OUT and renamed over it, so a failed build
// never leaves a half-written package, and a package that inspect would find bad (a misspelt
// component type or field) is refused with inspect's lines, nothing written. inspect lists a
// package's assets, nodes and components and instantiates every asset through the component
// registry; any reference that does not hold is printed with its node path and the exit status
// is 1.

#include "app/arguments.h"
#include "app/command.h"

#include "platform/bundle/asset_bundle.h"
#include "platform/bundle/model_packager.h"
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

#include <fmt/format.h>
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
    // The status defaults to a usage error, so a throw needs to name one just where the package
    // itself is at fault, as in Inspect.
    explicit CommandError(const std::string& what, int status = k_ExitUsage) : std::runtime_error(what), Status(status) {}
    int Status;
};

std::vector<std::uint8_t> ReadFile(const std::string& path, const Platform::Fs::SizeCap& cap) {
    if (auto problem = InputFileProblem(path)) throw CommandError(path + ": " + *problem);
    try {
        return Platform::Fs::ReadAll(path, cap);
    } catch (const Platform::Fs::FileTooLarge& e) {
        throw CommandError(e.what());
    } catch (const std::system_error& e) {
        throw CommandError(path + ": cannot be read (" + e.code().message() + ")");
    }
}

// Replaced whole (temporary file beside the target, flushed, renamed over it); an output path
// that exists and is not a regular file (a folder, a device) is refused, never replaced.
void WriteFileReplacing(const fs::path& target, const std::vector<std::uint8_t>& bytes) {
    std::error_code ec;
    // A bare name such as out.glb has an empty parent path, which is no folder to create, so the
    // current folder stands in for it.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    fs::create_directories(folder, ec);
    if (ec) throw CommandError(folder.string() + ": cannot create the folder: " + ec.message());
    try {
        Platform::Fs::ReplaceAtomically(target.string(), bytes);
    } catch (const std::system_error& e) {
        // Rethrown as a CommandError so that it is reported like the other failures, with the
        // usage status.
        throw CommandError(e.what());
    }
}

// Ignores the case of the text but not of the suffix, which must be given in lower case:
// "Model.GLB" ends with ".glb". The text is taken by value because it is lowered in place. The
// size test has to come first, since for "a.b" the position 3 - 4 would wrap around to a huge
// number.
bool EndsWith(std::string text, const std::string& suffix) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

nlohmann::json ReadJson(const std::string& path) {
    const std::vector<std::uint8_t> text = ReadFile(path, Platform::Fs::k_PackageDescriptionCap);
    nlohmann::json json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded()) throw CommandError(path + ": not valid JSON");
    return json;
}

// A file that a .gltf names beside itself. Only plain relative paths inside the model's folder
// are read: a model from elsewhere must not make the tool read other files of the machine.
std::vector<std::uint8_t> ReadBeside(const fs::path& folder, const std::string& relative) {
    const fs::path path(relative);
    bool plain = !relative.empty() && path.is_relative() && !path.has_root_name() && relative.find('\\') == std::string::npos;
    for (const auto& part : path) plain = plain && part != "..";
    if (!plain) throw CommandError("\"" + relative + "\": only files beside the model (relative paths without \"..\") are read");
    return ReadFile((folder / path).string(), Platform::Fs::k_PackageCap);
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

// The check `inspect` makes, without printing the listing: every problem it would report.
Platform::PackageReport Check(Platform::AssetBundle& bundle) {
    Platform::ComponentRegistry registry;
    RegisterContentTypes(registry);
    // The report holds every problem; the log would print them a second time.
    Platform::Log::SetConsoleEnabled(false);
    Platform::PackageReport report = Platform::InspectPackage(bundle, registry);
    Platform::Log::SetConsoleEnabled(true);
    return report;
}

int Build(const std::string& inputPath, const std::string& outPath, const std::string& attachPath) {
    std::vector<std::uint8_t> package;
    const bool model = EndsWith(inputPath, ".glb") || EndsWith(inputPath, ".gltf");
    if (!model && !attachPath.empty()) throw CommandError("--description goes with a .glb or .gltf model");
    try {
        if (model) {
            const std::vector<std::uint8_t> bytes = ReadFile(inputPath, Platform::Fs::k_PackageCap);
            nlohmann::json attach;
            if (!attachPath.empty()) attach = ReadJson(attachPath);
            const fs::path folder = fs::path(inputPath).has_parent_path() ? fs::path(inputPath).parent_path() : fs::path(".");
            package = Platform::PackageModel(
                bytes, fs::path(inputPath).filename().string(),
                [&](const std::string& relative) { return ReadBeside(folder, relative); },
                attachPath.empty() ? nullptr : &attach);
        } else {
            package = Platform::BuildPackage(ReadJson(inputPath));
        }
    } catch (const Platform::PackageDescriptionError& e) {
        throw CommandError((attachPath.empty() ? inputPath : inputPath + " with " + attachPath) + ": " + e.what());
    }
    // What we write must be what we read, and what `inspect` would find bad is not written.
    std::string reason;
    auto bundle = Platform::AssetBundle::LoadFromMemory(package, &reason, outPath);
    if (!bundle) throw CommandError(inputPath + ": the built package does not load: " + reason);
    const Platform::PackageReport report = Check(*bundle);
    if (!report.Ok()) {
        std::string problems = fmt::format("{}: {} problem{}, nothing written:", inputPath, report.Problems.size(),
                                           report.Problems.size() == 1 ? "" : "s");
        for (const auto& problem : report.Problems) problems += "\n  " + problem;
        throw CommandError(problems);
    }
    WriteFileReplacing(outPath, package);
    std::printf("%s: %zu bytes\n", outPath.c_str(), package.size());
    return 0;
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
            nodes.push_back({{"path", node.Path},
                             {"name", node.Name},
                             {"tag", node.Tag},
                             {"active", node.Active},
                             {"mesh", node.Mesh},
                             {"materials", node.Materials},
                             {"components", node.Components}});
        assets.push_back({{"name", asset.Name}, {"nodes", std::move(nodes)}});
    }
    out["assets"] = std::move(assets);
    nlohmann::ordered_json clips = nlohmann::ordered_json::array();
    for (const auto& clip : report.Clips)
        clips.push_back({{"name", clip.Name}, {"length", clip.Length}, {"channels", clip.Channels}});
    out["clips"] = std::move(clips);
    nlohmann::ordered_json meshes = nlohmann::ordered_json::array();
    for (const auto& mesh : report.Meshes) {
        nlohmann::ordered_json primitives = nlohmann::ordered_json::array();
        for (const auto& p : mesh.Primitives)
            primitives.push_back({{"mode", p.Mode}, {"vertices", p.Vertices}, {"extensions", p.Extensions}});
        meshes.push_back({{"name", mesh.Name}, {"primitives", std::move(primitives)}});
    }
    out["mesh_primitives"] = std::move(meshes);
    out["problems"] = report.Problems;
    return out;
}

int Inspect(const std::string& path, bool json) {
    std::vector<std::uint8_t> bytes = ReadFile(path, Platform::Fs::k_PackageCap);
    const std::string fileName = fs::path(path).filename().string();
    // A .gltf is packaged as `package build` would, with its files from beside it.
    if (EndsWith(path, ".gltf")) {
        const fs::path folder = fs::path(path).has_parent_path() ? fs::path(path).parent_path() : fs::path(".");
        try {
            bytes = Platform::PackageModel(
                bytes, fileName, [&](const std::string& relative) { return ReadBeside(folder, relative); }, nullptr);
        } catch (const Platform::PackageDescriptionError& e) {
            throw CommandError(path + ": not a content package: " + e.what(), k_ExitFailed);
        }
    }
    std::string reason;
    // An unnamed scene takes the file's name, as in a hand-over.
    auto bundle = Platform::AssetBundle::LoadFromMemory(bytes, &reason, fileName);
    if (!bundle) throw CommandError(path + ": not a content package: " + reason, k_ExitFailed);

    const Platform::PackageReport report = Check(*bundle);
    if (json)
        PrintJson(ReportJson(path, report));
    else
        std::fputs(report.ToText().c_str(), stdout);
    return report.Ok() ? k_ExitSuccess : k_ExitFailed;
}

// Constructed before main runs, which puts the entry into Commands(); main calls the lambda later
// to add the subcommands, and the parser calls the callbacks set in it.
const Registrar k_Package{
    "package", [](CLI::App& app, CommandContext& context) {
        CLI::App* package = app.add_subcommand("package", "Build and inspect content packages");
        package->require_subcommand(1);

        // Held by shared pointers that the callbacks copy, since parsing happens after this
        // function has returned. The context is captured by reference instead and has to outlive
        // the parse, as the one in main does.
        auto description = std::make_shared<std::string>();
        auto out = std::make_shared<std::string>();
        auto attach = std::make_shared<std::string>();
        CLI::App* build = package->add_subcommand(
            "build", "Build a content package (.glb) from a JSON description, or from a .glb or .gltf model made elsewhere");
        build->add_option("INPUT", *description, "The package description (JSON), or a .glb or .gltf model")->required();
        build->add_option("OUT", *out, "The package file to write")->required();
        // Left empty when the option is not given, which Build takes as no attachments.
        build->add_option("--description", *attach,
                          "For a model: components, tags and active flags to attach by node path (JSON)");
        build->callback([description, out, attach, &context] {
            try {
                context.ExitCode = Build(*description, *out, *attach);
            } catch (const CommandError& e) {
                // CommandError has to be caught ahead of its base std::exception, or the status it
                // carries would be lost.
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
            // Reports on standard error in either mode and, with --json, also prints a result
            // object with ok set to false, so that a program reading standard output gets an
            // answer for a failure as well.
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
                // Exceptions other than CommandError carry no status of their own and count as
                // usage errors.
                fail(e.what(), k_ExitUsage);
            }
        });
    }};

} // namespace
} // namespace OrvantoApp
