// `orvanto-viewer records`: show, check and write the record files the viewer shares with the
// main app ("save.dat", "meeting.info").

#include "app/arguments.h"
#include "app/command.h"
#include "app/meeting_format.h"
#include "content/asset_bundle_info.h"
#include "storage/meeting_info.h"
#include "storage/nrbf/nrbf_reader.h"
#include "storage/nrbf/nrbf_writer.h"
#include "storage/record_files.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace OrvantoApp {
namespace {

using namespace Orvanto::XR;

// The decoded record of a file, or the one-line reason it is not one; `Unreadable` when the file
// could not be read at all (missing, a folder, a device), as against read and found bad.
struct Loaded {
    RecordObject Root;
    std::string Error;
    bool Unreadable = false;
};

Loaded Load(const std::string& file) {
    if (auto problem = InputFileProblem(file)) return {nullptr, file + ": " + *problem, true};
    try {
        auto bytes = RecordFiles::ReadAll(file, RecordFiles::k_RecordFileCap);
        auto root = Nrbf::Read(bytes, RecordSchema()).Root;
        // Check the values as the classes take them, too (a date beyond year 9999, say).
        // A record file of the viewer holds an info or a meeting record; the other record
        // classes only ever stand inside one.
        if (root->ClassName == k_AssetBundleInfoClass)
            AssetBundleInfo::FromNrbf(*root);
        else if (root->ClassName == k_MeetingInfoClass)
            MeetingInfo::FromNrbf(*root);
        else
            return {nullptr, file + ": the root object is a " + root->ClassName + ", not a " +
                                 std::string(k_AssetBundleInfoClass) + " or a " + std::string(k_MeetingInfoClass)};
        return {root, {}};
    } catch (const Platform::Fs::FileTooLarge& e) {
        return {nullptr, file + ": " + e.Reason()};
    } catch (const std::exception& e) {
        return {nullptr, file + ": " + e.what()};
    }
}

nlohmann::ordered_json Json(const RecordString& s) {
    return s.IsNull() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(s.Text());
}

std::string Text(const RecordString& s) { return s.IsNull() ? "null" : nlohmann::ordered_json(s.Text()).dump(); }

void Show(const std::string& file, const Nrbf::Object& root, bool json) {
    // Members in field order, "class" first.
    nlohmann::ordered_json out;
    std::string text = root.ClassName + "\n";
    out["class"] = root.ClassName;
    if (root.ClassName == k_AssetBundleInfoClass) {
        auto info = AssetBundleInfo::FromNrbf(root);
        out["AssetBundleName"] = Json(info.AssetBundleName);
        out["FilePath"] = Json(info.FilePath);
        out["AssetVersion"] = info.AssetVersion;
        text += "  AssetBundleName: " + Text(info.AssetBundleName) + "\n  FilePath: " + Text(info.FilePath) +
                (info.FilePath.SameObject(info.AssetBundleName) ? " (the same string as AssetBundleName)" : "") +
                "\n  AssetVersion: " + std::to_string(info.AssetVersion) + "\n";
    } else if (root.ClassName == k_MeetingInfoClass) {
        auto info = MeetingInfo::FromNrbf(root);
        nlohmann::ordered_json members = MeetingRecordJson(info);
        for (auto& [key, value] : members.items()) out[key] = std::move(value);
        text += MeetingRecordText(info, MeetingTextForm::Members);
    }
    if (json) {
        auto result = JsonResult("records show", true);
        result["file"] = file;
        result["record"] = std::move(out);
        PrintJson(result);
    } else {
        std::fputs(text.c_str(), stdout);
    }
}

struct Options {
    std::string File;
    bool Json = false;
    std::optional<std::string> Name;
    std::optional<std::string> Path;
    std::string Version;
};

// One line on standard error, and the JSON object when asked.
int Fail(const char* command, bool json, const std::string& message, int status) {
    std::fprintf(stderr, "orvanto-viewer records: %s\n", message.c_str());
    if (json) PrintJson(JsonResult(command, false, message));
    return status;
}

const Registrar k_Records{
    "records", [](CLI::App& app, CommandContext& context) {
        auto options = std::make_shared<Options>();
        CLI::App* records = app.add_subcommand("records", "Show, check or write record files (save.dat, meeting.info)");
        records->require_subcommand(1);

        CLI::App* show = records->add_subcommand("show", "Print a record file as text, or as one line of JSON");
        show->add_option("FILE", options->File, "Record file")->required();
        show->add_flag("--json", options->Json, "One JSON object on one line");
        show->callback([options, &context] {
            auto loaded = Load(options->File);
            if (!loaded.Root) {
                // Showing a file that is not a record file is input the command cannot use.
                context.ExitCode = Fail("records show", options->Json, loaded.Error, k_ExitUsage);
                return;
            }
            Show(options->File, *loaded.Root, options->Json);
            context.ExitCode = k_ExitSuccess;
        });

        CLI::App* check =
            records->add_subcommand("check", "Exit status 0 for a valid record file, else print the reader's error");
        check->add_option("FILE", options->File, "Record file")->required();
        check->add_flag("--json", options->Json, "One JSON object on one line");
        check->callback([options, &context] {
            auto loaded = Load(options->File);
            if (!loaded.Root) {
                context.ExitCode =
                    Fail("records check", options->Json, loaded.Error, loaded.Unreadable ? k_ExitUsage : k_ExitFailed);
                return;
            }
            if (options->Json) {
                auto result = JsonResult("records check", true);
                result["file"] = options->File;
                result["class"] = loaded.Root->ClassName;
                PrintJson(result);
            } else {
                std::printf("%s: valid %s record\n", options->File.c_str(), loaded.Root->ClassName.c_str());
            }
            context.ExitCode = k_ExitSuccess;
        });

        CLI::App* write = records->add_subcommand("write-info", "Write an info file as the main app does");
        write->add_option("--name", options->Name, "AssetBundleName (absent when not given)");
        write->add_option("--path", options->Path, "FilePath of the package (absent when not given)");
        // Read as text: the parser would take "0x10" as 16 and "" as 0.
        write->add_option("--version", options->Version, "AssetVersion, a whole decimal number")->required();
        write->add_option("OUT", options->File, "File to write (its folder is made when missing)")->required();
        write->callback([options, &context] {
            const auto version = ParseWholeNumber("--version", options->Version, INT32_MIN, INT32_MAX);
            if (!version.Value) {
                context.ExitCode = Fail("records write-info", false, version.Error, k_ExitUsage);
                return;
            }
            AssetBundleInfo info;
            if (options->Name) info.AssetBundleName = *options->Name;
            if (options->Path) info.FilePath = *options->Path;
            info.AssetVersion = static_cast<std::int32_t>(*version.Value);
            if (auto problem = MakeOutputFolder(options->File)) {
                context.ExitCode = Fail("records write-info", false, *problem, k_ExitUsage);
                return;
            }
            try {
                // A fresh file, replaced whole: never a half-written one.
                RecordFiles::ReplaceAtomically(options->File, Nrbf::Write(info.ToNrbf()));
                context.ExitCode = k_ExitSuccess;
            } catch (const std::exception& e) {
                context.ExitCode = Fail("records write-info", false, options->File + ": " + e.what(), k_ExitUsage);
            }
        });
    }};

} // namespace
} // namespace OrvantoApp
