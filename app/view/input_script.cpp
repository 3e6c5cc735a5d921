/*
 * Turns JSON text into a checked list of timed events. LoadInputScript reads the file's bytes and
 * passes them to ParseInputScript, which can also be given text directly. The parser goes through
 * the list in order, fills one ScriptEvent per entry and throws ScriptError at the first problem,
 * so a caller gets the whole list or nothing. LoadInputScript then resolves relative file names
 * against the script's folder; the parser leaves them as written.
 */
#include "app/view/input_script.h"

#include "platform/fs/files.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>
#include <vector>

namespace OrvantoApp {

std::vector<ScriptEvent> ParseInputScript(const std::string& text, const std::string& source) {
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text);
    } catch (const std::exception& e) {
        throw ScriptError(source + ": not JSON: " + e.what());
    }
    // Always throws, and the code after each check relies on that: it reads the value without
    // testing it again. Events count from 0, so a bad time in the second one is reported at
    // "/1/time".
    auto fail = [&](const std::string& at, const std::string& what) { throw ScriptError(source + ": " + at + ": " + what); };
    if (!json.is_array()) fail("/", "expected a list of events");
    // The error message below spells out the same kinds, so the two must change together.
    static const std::set<std::string> kinds = {"move", "press",   "release", "click", "scroll",
                                                "key",  "keyDown", "keyUp",   "close", "drop"};
    std::vector<ScriptEvent> events;
    double last = 0.0;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const auto& j = json[i];
        const std::string p = "/" + std::to_string(i);
        if (!j.is_object()) fail(p, "expected an event object");
        ScriptEvent e;
        // The order of the tests matters: [] on a const object is undefined for a key that is not
        // there, so contains comes first.
        if (!j.contains("do") || !j["do"].is_string() || !kinds.contains(j["do"].get<std::string>()))
            fail(p + "/do", "expected one of move, press, release, click, scroll, key, keyDown, keyUp, close, drop");
        e.Kind = j["do"].get<std::string>();
        // `last` starts at 0, so a negative first time fails. Equal times pass: 1.0, 1.0, 0.5
        // fails only at "/2/time".
        if (!j.contains("time") || !j["time"].is_number() || !(j["time"].get<double>() >= last))
            fail(p + "/time", "expected simulated seconds, not before the previous event");
        e.Time = last = j["time"].get<double>();
        // nlohmann::json iterates keys in sorted order, not file order, so checks that need
        // several keys wait until after this loop.
        for (const auto& [key, value] : j.items()) {
            if (key.starts_with("_") || key == "do" || key == "time") continue;
            if (key == "screen" || key == "world") {
                const std::size_t size = key == "screen" ? 2 : 3;
                if (!value.is_array() || value.size() != size)
                    fail(p + "/" + key, "expected a list of " + std::to_string(size) + " numbers");
                // "screen" fills x and y only; z keeps its default of 0.
                for (std::size_t k = 0; k < size; ++k) {
                    if (!value[k].is_number()) fail(p + "/" + key + "/" + std::to_string(k), "expected a number");
                    e.Point[static_cast<int>(k)] = value[k].get<float>();
                }
                e.PointForm = key;
            } else if (key == "object") {
                if (!value.is_string() || value.get<std::string>().empty()) fail(p + "/object", "expected an object path");
                e.Object = value.get<std::string>();
                e.PointForm = key;
            } else if (key == "button") {
                // A value that is not a string equals neither name, so it fails here without a
                // type test of its own.
                if (value != "left" && value != "right") fail(p + "/button", "expected \"left\" or \"right\"");
                e.Button = value == "left" ? 0 : 1;
            } else if (key == "notches") {
                if (!value.is_number()) fail(p + "/notches", "expected a number");
                e.Notches = value.get<double>();
            } else if (key == "key") {
                if (!value.is_string() || value.get<std::string>().empty()) fail(p + "/key", "expected a key name such as \"H\"");
                e.Key = value.get<std::string>();
            } else if (key == "file") {
                if (!value.is_string() || value.get<std::string>().empty()) fail(p + "/file", "expected a file name");
                e.File = value.get<std::string>();
            } else {
                // An unknown key is an error, so that a misspelt one does not quietly leave its
                // field at the default.
                fail(p + "/" + key, "not a key of a script event");
            }
        }
        const bool keyed = e.Kind == "key" || e.Kind == "keyDown" || e.Kind == "keyUp";
        if (keyed && e.Key.empty()) fail(p, "expected \"key\"");
        if (e.Kind == "drop" && e.File.empty()) fail(p, "expected \"file\"");
        // The other kinds may go without a point; PointForm then stays empty, which marks that
        // none was given.
        if ((e.Kind == "move" || e.Kind == "click") && e.PointForm.empty()) fail(p, "expected a point: screen, world or object");
        events.push_back(std::move(e));
    }
    return events;
}

std::vector<ScriptEvent> LoadInputScript(const std::string& file) {
    std::vector<std::uint8_t> bytes;
    try {
        // A script is a scenario of window events, and as large as one may be.
        bytes = Platform::Fs::ReadAll(file, Platform::Fs::k_ScenarioCap);
    } catch (const Platform::Fs::FileTooLarge& e) {
        throw ScriptError(e.what());
    } catch (const std::system_error&) {
        throw ScriptError(file + ": cannot be read");
    }
    std::vector<ScriptEvent> events = ParseInputScript(std::string(bytes.begin(), bytes.end()), file);
    // A dropped file is found beside the script, as the script's author sees it.
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    // With the script "demo/s.json", "a.glb" becomes "demo/a.glb". A bare "s.json" has an empty
    // parent path, which leaves "a.glb" unchanged.
    for (ScriptEvent& e : events)
        if (!e.File.empty() && std::filesystem::path(e.File).is_relative()) e.File = (folder / e.File).string();
    return events;
}

} // namespace OrvantoApp
