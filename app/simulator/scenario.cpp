#include "app/simulator/scenario.h"

#include "app/simulator/device_steps.h"
#include "app/simulator/viewer_events.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace OrvantoApp {
namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 6> k_StateNames = {"Initializing",   "LoadingContent", "SurfaceSearching",
                                                          "ObjectPlacing",  "Presentation",   "PresentationEditing"};

struct KindInfo {
    ScenarioStep::Kind Kind;
    std::set<std::string> Keys; // besides "do" and "time"
};

const std::map<std::string, KindInfo, std::less<>>& Kinds() {
    using K = ScenarioStep::Kind;
    static const std::map<std::string, KindInfo, std::less<>> kinds = {
        {"handover", {K::Handover, {"package", "name", "version"}}},
        {"touch", {K::Touch, {"phase", "finger", "screen", "viewport", "world", "object"}}},
        {"tap", {K::Tap, {"screen", "viewport", "world", "object"}}},
        {"drag", {K::Drag, {"from", "to", "seconds"}}},
        {"pinch", {K::Pinch, {"at", "from", "to", "seconds"}}},
        {"click", {K::Click, {"object", "label"}}},
        {"focus", {K::Focus, {"focus"}}},
        {"quit", {K::Quit, {}}},
        {"wait", {K::Wait, {"seconds", "state", "timeout"}}},
        {"snapshot", {K::Snapshot, {"name"}}},
        {"camera", {K::Camera, {"position", "rotation", "follow"}}},
        {"expectState", {K::ExpectState, {"state"}}},
        {"expectScreen", {K::ExpectScreen, {"screen"}}},
        {"expectActive", {K::ExpectActive, {"object", "active"}}},
        {"expectEvent", {K::ExpectEvent, {"event", "string", "bool"}}},
        {"expectFile", {K::ExpectFile, {"file", "exists"}}},
        {"expectLog", {K::ExpectLog, {"text", "logged"}}},
        {"expectText", {K::ExpectText, {"object", "text"}}},
        {"expectTransform", {K::ExpectTransform, {"object", "position", "localPosition", "rotation", "localRotation", "scale", "tolerance"}}},
    };
    return kinds;
}

class Reader {
public:
    explicit Reader(std::string_view source) : m_Source(source) {}

    [[noreturn]] void Fail(const std::string& pointer, const std::string& what) const {
        throw ScenarioError(m_Source + ": " + (pointer.empty() ? "/" : pointer) + ": " + what);
    }

    const json& Member(const json& object, const std::string& pointer, const char* key) const {
        auto it = object.find(key);
        if (it == object.end()) Fail(pointer, std::string("missing \"") + key + "\"");
        return *it;
    }

    std::string String(const json& value, const std::string& pointer) const {
        if (!value.is_string()) Fail(pointer, "expected a text");
        return value.get<std::string>();
    }

    double Number(const json& value, const std::string& pointer, bool nonNegative = true) const {
        if (!value.is_number()) Fail(pointer, "expected a number");
        const double d = value.get<double>();
        if (nonNegative && !(d >= 0.0)) Fail(pointer, "expected a number of at least 0");
        return d;
    }

    bool Bool(const json& value, const std::string& pointer) const {
        if (!value.is_boolean()) Fail(pointer, "expected true or false");
        return value.get<bool>();
    }

    int Int(const json& value, const std::string& pointer, int min, int max) const {
        if (!value.is_number_integer()) Fail(pointer, "expected a whole number");
        const auto n = value.get<std::int64_t>();
        if (n < min || n > max) Fail(pointer, "expected a whole number from " + std::to_string(min) + " to " + std::to_string(max));
        return static_cast<int>(n);
    }

    glm::vec3 Vector(const json& value, const std::string& pointer, std::size_t size) const {
        if (!value.is_array() || value.size() != size) Fail(pointer, "expected a list of " + std::to_string(size) + " numbers");
        glm::vec3 v(0.0f);
        for (std::size_t i = 0; i < size; ++i) {
            if (!value[i].is_number()) Fail(pointer + "/" + std::to_string(i), "expected a number");
            v[static_cast<int>(i)] = value[i].get<float>();
        }
        return v;
    }

    // The point given by one of the point keys of `object`.
    ScenarioPoint Point(const json& object, const std::string& pointer) const {
        if (!object.is_object()) Fail(pointer, "expected a point: {\"screen\"|\"viewport\"|\"world\"|\"object\": ...}");
        ScenarioPoint point;
        int found = 0;
        for (const char* key : {"screen", "viewport", "world", "object"}) {
            auto it = object.find(key);
            if (it == object.end()) continue;
            ++found;
            const std::string at = pointer + "/" + key;
            const std::string k = key;
            if (k == "screen") point = {ScenarioPoint::Kind::Screen, Vector(*it, at, 2), {}};
            else if (k == "viewport") point = {ScenarioPoint::Kind::Viewport, Vector(*it, at, 2), {}};
            else if (k == "world") point = {ScenarioPoint::Kind::World, Vector(*it, at, 3), {}};
            else point = {ScenarioPoint::Kind::Object, glm::vec3(0.0f), ObjectPath(*it, at)};
        }
        if (found != 1) Fail(pointer, "expected exactly one of \"screen\", \"viewport\", \"world\", \"object\"");
        return point;
    }

    std::string ObjectPath(const json& value, const std::string& pointer) const {
        std::string path = String(value, pointer);
        if (path.empty()) Fail(pointer, "expected an object path");
        return path;
    }

    std::string StateName(const json& value, const std::string& pointer) const {
        std::string name = String(value, pointer);
        if (!ParseAppState(name)) Fail(pointer, "unknown state \"" + name + "\"");
        return name;
    }

private:
    std::string m_Source;
};

ScenarioStep ParseStep(const Reader& r, const json& j, const std::string& p) {
    if (!j.is_object()) r.Fail(p, "expected a step object");
    ScenarioStep step;
    step.KindName = r.String(r.Member(j, p, "do"), p + "/do");
    auto kind = Kinds().find(step.KindName);
    if (kind == Kinds().end()) {
        const StepFail fail = [&r](const std::string& at, const std::string& what) { r.Fail(at, what); };
        if (auto device = ParseDeviceStep(j, step.KindName, p, fail)) {
            step.Type = device->IsExpectation() ? ScenarioStep::Kind::DeviceExpectation : ScenarioStep::Kind::Device;
            if (auto t = j.find("time"); t != j.end()) step.Time = r.Number(*t, p + "/time");
            step.Device = std::make_shared<const DeviceStep>(std::move(*device));
            return step;
        }
        r.Fail(p + "/do", "unknown step \"" + step.KindName + "\"");
    }
    step.Type = kind->second.Kind;
    for (const auto& [key, value] : j.items()) {
        if (key == "do" || key == "time" || key.starts_with("_")) continue;
        if (!kind->second.Keys.contains(key)) r.Fail(p + "/" + key, "not a key of a \"" + step.KindName + "\" step");
    }
    if (auto t = j.find("time"); t != j.end()) step.Time = r.Number(*t, p + "/time");

    auto optional = [&](const char* key) -> const json* {
        auto it = j.find(key);
        return it == j.end() ? nullptr : &*it;
    };
    using K = ScenarioStep::Kind;
    switch (step.Type) {
    case K::Handover: {
        step.Package = r.String(r.Member(j, p, "package"), p + "/package");
        if (step.Package.empty()) r.Fail(p + "/package", "expected a package file");
        step.Name = std::filesystem::path(step.Package).filename().string();
        if (auto* n = optional("name")) step.Name = r.String(*n, p + "/name");
        if (auto* v = optional("version")) step.Version = r.Int(*v, p + "/version", INT32_MIN, INT32_MAX);
        break;
    }
    case K::Touch: {
        step.Phase = r.String(r.Member(j, p, "phase"), p + "/phase");
        if (step.Phase != "down" && step.Phase != "move" && step.Phase != "up" && step.Phase != "cancel")
            r.Fail(p + "/phase", "expected \"down\", \"move\", \"up\" or \"cancel\"");
        if (auto* f = optional("finger")) step.Finger = r.Int(*f, p + "/finger", 0, 9);
        // Lifting or cancelling needs no point.
        if (step.Phase == "down" || step.Phase == "move") step.Point = r.Point(j, p);
        break;
    }
    case K::Tap: step.Point = r.Point(j, p); break;
    case K::Drag:
        step.Point = r.Point(r.Member(j, p, "from"), p + "/from");
        step.To = r.Point(r.Member(j, p, "to"), p + "/to");
        step.Seconds = 0.5;
        if (auto* s = optional("seconds")) step.Seconds = r.Number(*s, p + "/seconds");
        break;
    case K::Click:
        if (auto* label = optional("label")) {
            if (optional("object")) r.Fail(p, "expected either \"object\" or \"label\"");
            step.Label = r.String(*label, p + "/label");
            if (step.Label.empty()) r.Fail(p + "/label", "expected a label");
        } else {
            step.Text = r.ObjectPath(r.Member(j, p, "object"), p + "/object");
        }
        break;
    case K::ExpectText:
        step.Text = r.ObjectPath(r.Member(j, p, "object"), p + "/object");
        step.Label = r.String(r.Member(j, p, "text"), p + "/text");
        break;
    case K::Pinch:
        step.Point = r.Point(r.Member(j, p, "at"), p + "/at");
        step.FromDistance = static_cast<float>(r.Number(r.Member(j, p, "from"), p + "/from"));
        step.ToDistance = static_cast<float>(r.Number(r.Member(j, p, "to"), p + "/to"));
        step.Seconds = 0.5;
        if (auto* s = optional("seconds")) step.Seconds = r.Number(*s, p + "/seconds");
        break;
    case K::Focus: {
        step.Text = r.String(r.Member(j, p, "focus"), p + "/focus");
        if (step.Text != "lost" && step.Text != "gained") r.Fail(p + "/focus", "expected \"lost\" or \"gained\"");
        step.Flag = step.Text == "gained";
        break;
    }
    case K::Quit: break;
    case K::Camera: {
        if (auto* follow = optional("follow")) {
            if (optional("position") || optional("rotation")) r.Fail(p, "expected either \"follow\" or a pose");
            if (r.String(*follow, p + "/follow") != "path") r.Fail(p + "/follow", "expected \"path\"");
            break;
        }
        step.Camera = ScenarioStep::CameraPose{r.Vector(r.Member(j, p, "position"), p + "/position", 3),
                                               r.Vector(r.Member(j, p, "rotation"), p + "/rotation", 3)};
        break;
    }
    case K::Snapshot: {
        // The name becomes part of a file name: nothing that could leave the folder.
        step.Text = r.String(r.Member(j, p, "name"), p + "/name");
        const bool plain = !step.Text.empty() && step.Text.size() <= 64 &&
                           std::all_of(step.Text.begin(), step.Text.end(), [](char c) {
                               return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
                           });
        if (!plain) r.Fail(p + "/name", "expected 1 to 64 letters, digits, \"-\" or \"_\"");
        break;
    }
    case K::Wait: {
        const json* seconds = optional("seconds");
        const json* state = optional("state");
        if (!seconds == !state) r.Fail(p, "expected either \"seconds\" or \"state\"");
        if (seconds) step.Seconds = r.Number(*seconds, p + "/seconds");
        if (state) step.Text = r.StateName(*state, p + "/state");
        if (auto* t = optional("timeout")) {
            if (!state) r.Fail(p + "/timeout", "only a wait for a state has a timeout");
            step.Timeout = r.Number(*t, p + "/timeout");
        }
        break;
    }
    case K::ExpectState: step.Text = r.StateName(r.Member(j, p, "state"), p + "/state"); break;
    case K::ExpectScreen: {
        step.Text = r.String(r.Member(j, p, "screen"), p + "/screen");
        if (!ViewerEvents::IsScreen(ViewerEvents::FullName(step.Text)))
            r.Fail(p + "/screen", "unknown screen \"" + step.Text + "\"");
        break;
    }
    case K::ExpectActive:
        step.Text = r.ObjectPath(r.Member(j, p, "object"), p + "/object");
        if (auto* a = optional("active")) step.Flag = r.Bool(*a, p + "/active");
        break;
    case K::ExpectEvent: {
        step.Text = r.String(r.Member(j, p, "event"), p + "/event");
        if (!ViewerEvents::IsKnown(ViewerEvents::FullName(step.Text)))
            r.Fail(p + "/event", "unknown application event \"" + step.Text + "\"");
        if (auto* s = optional("string")) step.String = r.String(*s, p + "/string");
        if (auto* b = optional("bool")) step.Bool = r.Bool(*b, p + "/bool");
        break;
    }
    case K::ExpectFile: {
        step.Text = r.String(r.Member(j, p, "file"), p + "/file");
        // A name inside the working folder: nothing absolute and nothing that climbs out of it.
        const std::filesystem::path file(step.Text);
        bool climbs = false;
        for (const auto& part : file) climbs = climbs || part == "..";
        if (step.Text.empty() || file.is_absolute() || file.has_root_name() || climbs)
            r.Fail(p + "/file", "expected a file name inside the working folder");
        if (auto* e = optional("exists")) step.Flag = r.Bool(*e, p + "/exists");
        break;
    }
    case K::ExpectTransform: {
        step.Text = r.ObjectPath(r.Member(j, p, "object"), p + "/object");
        auto& t = step.Transform;
        for (auto [key, value] : {std::pair{"position", &t.Position}, {"localPosition", &t.LocalPosition},
                                  {"rotation", &t.Rotation}, {"localRotation", &t.LocalRotation}, {"scale", &t.Scale}})
            if (auto* v = optional(key)) *value = r.Vector(*v, p + "/" + key, 3);
        if (!t.Position && !t.LocalPosition && !t.Rotation && !t.LocalRotation && !t.Scale)
            r.Fail(p, "expected at least one of \"position\", \"localPosition\", \"rotation\", \"localRotation\", \"scale\"");
        if (auto* tol = optional("tolerance")) t.Tolerance = static_cast<float>(r.Number(*tol, p + "/tolerance"));
        break;
    }
    case K::ExpectLog:
        step.Text = r.String(r.Member(j, p, "text"), p + "/text");
        if (step.Text.empty()) r.Fail(p + "/text", "expected a text");
        if (auto* l = optional("logged")) step.Flag = r.Bool(*l, p + "/logged");
        break;
    }
    return step;
}

} // namespace

std::string ScenarioPoint::Describe() const {
    std::ostringstream out;
    switch (Form) {
    case Kind::Screen: out << "screen (" << Value.x << ", " << Value.y << ")"; break;
    case Kind::Viewport: out << "viewport (" << Value.x << ", " << Value.y << ")"; break;
    case Kind::World: out << "world (" << Value.x << ", " << Value.y << ", " << Value.z << ")"; break;
    case Kind::Object: out << "object " << Object; break;
    }
    return out.str();
}

std::optional<int> ParseAppState(std::string_view name) {
    for (std::size_t i = 0; i < k_StateNames.size(); ++i)
        if (k_StateNames[i] == name) return static_cast<int>(i);
    return std::nullopt;
}

std::string_view AppStateName(int state) {
    if (state < 0 || state >= static_cast<int>(k_StateNames.size())) return "?";
    return k_StateNames[static_cast<std::size_t>(state)];
}

Scenario ParseScenario(const json& j, std::string_view source) {
    Reader r(source);
    Scenario scenario;
    scenario.Source = std::string(source);
    const json* steps = &j;
    std::string pointer;
    if (j.is_object()) {
        for (const auto& [key, value] : j.items())
            if (key != "steps" && key != "description" && !key.starts_with("_")) r.Fail("/" + key, "not a key of a scenario");
        if (auto d = j.find("description"); d != j.end()) scenario.Description = r.String(*d, "/description");
        steps = &r.Member(j, "", "steps");
        pointer = "/steps";
    }
    if (!steps->is_array()) r.Fail(pointer, "expected a list of steps");
    double last = 0.0;
    for (std::size_t i = 0; i < steps->size(); ++i) {
        const std::string p = pointer + "/" + std::to_string(i);
        ScenarioStep step = ParseStep(r, (*steps)[i], p);
        if (step.Time) {
            if (*step.Time < last) r.Fail(p + "/time", "goes back in time (an earlier step runs at " + std::to_string(last) + " s)");
            last = *step.Time;
        }
        scenario.Steps.push_back(std::move(step));
    }
    return scenario;
}

Scenario ParseScenarioText(std::string_view text, std::string_view source) {
    json j;
    try {
        j = json::parse(text);
    } catch (const json::parse_error& e) {
        throw ScenarioError(std::string(source) + ": not JSON: " + e.what());
    }
    return ParseScenario(j, source);
}

Scenario LoadScenario(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ScenarioError(file + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw ScenarioError(file + ": cannot be read");
    Scenario scenario = ParseScenarioText(text.str(), file);
    scenario.Folder = std::filesystem::path(file).parent_path().string();
    if (scenario.Folder.empty()) scenario.Folder = ".";
    return scenario;
}

} // namespace OrvantoApp
