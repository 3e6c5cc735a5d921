/*
 * Turns the JSON of a scenario into a Scenario, checking its form on the way so that mistakes
 * surface before a step runs. LoadScenario reads a file and ParseScenarioText a string; both go
 * through ParseScenario, which handles the two file forms and calls ParseStep for each step in
 * order. ParseStep looks the kind up in Kinds(), checks the keys against that entry and then lets
 * ParseAction read the fields; a kind not listed there is offered to ParseDeviceStep. A JSON
 * pointer is passed down through these calls so that an error names the exact place, and the first
 * error ends the reading.
 */
#include "app/simulator/scenario.h"

#include "app/simulator/device_steps.h"
#include "app/simulator/hand_over.h"
#include "app/simulator/viewer_events.h"
#include "core/app_state.h"

#include "platform/json/json_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

namespace OrvantoApp {
namespace {

using nlohmann::json;

// The keys each kind takes besides "do" and "time".
const std::map<std::string, std::set<std::string>, std::less<>>& Kinds() {
    // Says which keys may appear, not which must: ParseAction demands the required ones. A new
    // kind needs an entry here and a branch there. This table is asked before ParseDeviceStep, so
    // an entry here hides a device step of the same name.
    static const std::map<std::string, std::set<std::string>, std::less<>> kinds = {
        {"handover", {"package", "name", "version", "unchecked"}},
        {"touch", {"phase", "finger", "screen", "viewport", "world", "object"}},
        {"tap", {"screen", "viewport", "world", "object"}},
        {"drag", {"from", "to", "seconds"}},
        {"pinch", {"at", "from", "to", "seconds"}},
        {"click", {"object", "label"}},
        {"focus", {"focus"}},
        {"quit", {}},
        {"wait", {"seconds", "state", "timeout"}},
        {"snapshot", {"name"}},
        {"camera", {"position", "rotation", "follow"}},
        {"expectState", {"state"}},
        {"expectScreen", {"screen"}},
        {"expectActive", {"object", "active"}},
        {"expectEvent", {"event", "string", "bool"}},
        {"expectFile", {"file", "exists"}},
        {"expectLog", {"text", "logged"}},
        {"expectText", {"object", "text"}},
        {"expectTransform", {"object", "position", "localPosition", "rotation", "localRotation", "scale", "tolerance"}},
    };
    return kinds;
}

// The longest a step may spend (a drag, a pinch, a wait): a day of simulated time.
constexpr double k_MaxSeconds = 86400.0;
// The latest time a step may be set to run at.
constexpr double k_MaxTime = 1e9;
// Pixels of a pinch's finger distance.
constexpr double k_MaxDistance = 1e5;

using Platform::Json::Child;

// The common reader with what only scenarios have: points, object paths, state names.
class Reader : public Platform::Json::Reader {
public:
    using Platform::Json::Reader::Reader;

    // For durations; the time a step runs at has its own, larger limit, k_MaxTime.
    double Seconds(const json& value, const std::string& pointer) const { return Number(value, pointer, 0.0, k_MaxSeconds); }

    // A size of 2 gives z = 0, so that screen and viewport points fit the same vec3 as world
    // points; any other size reads three numbers.
    glm::vec3 Vector(const json& value, const std::string& pointer, std::size_t size) const {
        if (size == 2) return glm::vec3(Vec<2>(value, pointer), 0.0f);
        return Vec<3>(value, pointer);
    }

    // The point given by one of the point keys of `object`.
    ScenarioPoint Point(const json& object, const std::string& pointer) const {
        // The value of "from", "to" or "at" can be any JSON, so its type is checked before keys
        // are looked up in it.
        if (!object.is_object()) Fail(pointer, "expected a point: {\"screen\"|\"viewport\"|\"world\"|\"object\": ...}");
        ScenarioPoint point;
        int found = 0;
        // Goes through all four keys rather than stopping at the first, so that a point given
        // twice is noticed: "screen" together with "object" makes found 2 and fails below, as does
        // none with 0.
        for (const char* key : {"screen", "viewport", "world", "object"}) {
            const json* value = Find(object, key);
            if (!value) continue;
            ++found;
            const std::string at = Child(pointer, key);
            // Comparing the const char* itself would compare addresses; the std::string compares
            // the text.
            const std::string k = key;
            if (k == "screen")
                point = {ScenarioPoint::Kind::Screen, Vector(*value, at, 2), {}};
            else if (k == "viewport")
                point = {ScenarioPoint::Kind::Viewport, Vector(*value, at, 2), {}};
            else if (k == "world")
                point = {ScenarioPoint::Kind::World, Vector(*value, at, 3), {}};
            else
                point = {ScenarioPoint::Kind::Object, glm::vec3(0.0f), ObjectPath(*value, at)};
        }
        if (found != 1) Fail(pointer, "expected exactly one of \"screen\", \"viewport\", \"world\", \"object\"");
        return point;
    }

    // Only an empty path is refused. Whether such an object exists depends on the scene when the
    // step runs.
    std::string ObjectPath(const json& value, const std::string& pointer) const {
        std::string path = String(value, pointer);
        if (path.empty()) Fail(pointer, "expected an object path");
        return path;
    }

    // The parsed state is used for the check alone; the step keeps the name as text.
    std::string StateName(const json& value, const std::string& pointer) const {
        std::string name = String(value, pointer);
        if (!Orvanto::AR::ParseAppState(name)) Fail(pointer, "unknown state \"" + name + "\"");
        return name;
    }
};

// The fields of a step of a kind in Kinds(), its keys already checked.
StepAction ParseAction(const Reader& r, const json& j, const std::string& kind, const std::string& p) {
    // Gives a pointer into j, or null when the key is absent. A key written with the value null
    // counts as present and goes on to the typed reader.
    auto optional = [&](const char* key) -> const json* {
        auto it = j.find(key);
        return it == j.end() ? nullptr : &*it;
    };
    auto objectPath = [&] { return r.ObjectPath(r.Require(j, "object", p), p + "/object"); };
    if (kind == "handover") {
        Steps::Handover step;
        step.Package = r.String(r.Require(j, "package", p), p + "/package");
        if (step.Package.empty()) r.Fail(p + "/package", "expected a package file");
        // The default is set first and replaced only if "name" is present; a name given as "" is
        // kept, not replaced by the default.
        step.Name = DefaultAssetName(step.Package);
        if (auto* n = optional("name")) step.Name = r.String(*n, p + "/name");
        if (auto* u = optional("unchecked")) step.Unchecked = r.Bool(*u, p + "/unchecked");
        // The bounds are those of a 32-bit int, so the cast cannot change the value.
        if (auto* v = optional("version")) step.Version = static_cast<int>(r.Integer(*v, p + "/version", INT32_MIN, INT32_MAX));
        return step;
    }
    // Kinds() allows the point keys for every phase, so a point written with "up" or "cancel"
    // passes the key check and is then not read.
    if (kind == "touch") {
        Steps::Touch step;
        step.Phase = r.String(r.Require(j, "phase", p), p + "/phase");
        if (step.Phase != "down" && step.Phase != "move" && step.Phase != "up" && step.Phase != "cancel")
            r.Fail(p + "/phase", "expected \"down\", \"move\", \"up\" or \"cancel\"");
        if (auto* f = optional("finger")) step.Finger = static_cast<int>(r.Integer(*f, p + "/finger", 0, 9));
        // Lifting or cancelling needs no point.
        if (step.Phase == "down" || step.Phase == "move") step.Point = r.Point(j, p);
        return step;
    }
    if (kind == "tap") return Steps::Tap{r.Point(j, p)};
    if (kind == "drag") {
        Steps::Drag step;
        step.From = r.Point(r.Require(j, "from", p), p + "/from");
        step.To = r.Point(r.Require(j, "to", p), p + "/to");
        if (auto* s = optional("seconds")) step.Seconds = r.Seconds(*s, p + "/seconds");
        return step;
    }
    if (kind == "pinch") {
        Steps::Pinch step;
        step.At = r.Point(r.Require(j, "at", p), p + "/at");
        // Neither distance has to be the larger: from 400 to 100 brings the fingers together, from
        // 100 to 400 spreads them. The range is checked in double, before the value is narrowed to
        // float.
        step.FromDistance = static_cast<float>(r.Number(r.Require(j, "from", p), p + "/from", 0.0, k_MaxDistance));
        step.ToDistance = static_cast<float>(r.Number(r.Require(j, "to", p), p + "/to", 0.0, k_MaxDistance));
        if (auto* s = optional("seconds")) step.Seconds = r.Seconds(*s, p + "/seconds");
        return step;
    }
    if (kind == "click") {
        Steps::Click step;
        // Keeps the rule that exactly one member of Click is set: a label excludes "object", and
        // without a label "object" is required and may not be empty.
        if (auto* label = optional("label")) {
            if (optional("object")) r.Fail(p, "expected either \"object\" or \"label\"");
            step.Label = r.String(*label, p + "/label");
            if (step.Label.empty()) r.Fail(p + "/label", "expected a label");
        } else {
            step.Object = objectPath();
        }
        return step;
    }
    if (kind == "focus") {
        const std::string focus = r.String(r.Require(j, "focus", p), p + "/focus");
        if (focus != "lost" && focus != "gained") r.Fail(p + "/focus", "expected \"lost\" or \"gained\"");
        return Steps::Focus{focus == "gained"};
    }
    if (kind == "quit") return Steps::Quit{};
    if (kind == "camera") {
        // The presence of "follow" decides the form, and an empty Camera stands for it. A pose has
        // no defaults here: position and rotation are both required.
        if (auto* follow = optional("follow")) {
            if (optional("position") || optional("rotation")) r.Fail(p, "expected either \"follow\" or a pose");
            if (r.String(*follow, p + "/follow") != "path") r.Fail(p + "/follow", "expected \"path\"");
            return Steps::Camera{};
        }
        return Steps::Camera{Steps::Camera::Pose{r.Vector(r.Require(j, "position", p), p + "/position", 3),
                                                 r.Vector(r.Require(j, "rotation", p), p + "/rotation", 3)}};
    }
    if (kind == "snapshot") {
        // The name becomes part of a file name: nothing that could leave the folder.
        Steps::Snapshot step{r.String(r.Require(j, "name", p), p + "/name")};
        // "menu_open-2" passes; "a/b", "a.b" and a name of 65 characters do not.
        const bool plain =
            !step.Name.empty() && step.Name.size() <= 64 && std::all_of(step.Name.begin(), step.Name.end(), [](char c) {
                // std::isalnum is undefined for negative values, which a plain char can hold for
                // bytes above 127, hence the cast.
                return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
            });
        if (!plain) r.Fail(p + "/name", "expected 1 to 64 letters, digits, \"-\" or \"_\"");
        return step;
    }
    if (kind == "wait") {
        const json* seconds = optional("seconds");
        const json* state = optional("state");
        // The negations turn the two pointers into booleans, so the test is true when both keys
        // are there or both are missing, and exactly one gets through.
        if (!seconds == !state) r.Fail(p, "expected either \"seconds\" or \"state\"");
        if (seconds) {
            const Steps::Wait step{r.Seconds(*seconds, p + "/seconds")};
            // Both forms of "wait" share one entry in Kinds(), which has to allow "timeout", so
            // the key is refused here for the form that does not use it.
            if (optional("timeout")) r.Fail(p + "/timeout", "only a wait for a state has a timeout");
            return step;
        }
        Steps::WaitForState step{r.StateName(*state, p + "/state")};
        if (auto* t = optional("timeout")) step.Timeout = r.Seconds(*t, p + "/timeout");
        return step;
    }
    if (kind == "expectState") return Steps::ExpectState{r.StateName(r.Require(j, "state", p), p + "/state")};
    if (kind == "expectScreen") {
        Steps::ExpectScreen step{r.String(r.Require(j, "screen", p), p + "/screen")};
        // The name is expanded only for the check. The step keeps the spelling of the file, short
        // or full, so code that compares it has to allow for both.
        if (!ViewerEvents::IsScreen(ViewerEvents::FullName(step.Screen)))
            r.Fail(p + "/screen", "unknown screen \"" + step.Screen + "\"");
        return step;
    }
    if (kind == "expectActive") {
        Steps::ExpectActive step{objectPath()};
        if (auto* a = optional("active")) step.Active = r.Bool(*a, p + "/active");
        return step;
    }
    if (kind == "expectEvent") {
        // String and Bool start unset, which means the scenario says nothing about them: leaving
        // "bool" out is different from writing false, which asks for an event whose flag is false.
        Steps::ExpectEvent step{r.String(r.Require(j, "event", p), p + "/event"), {}, {}};
        if (!ViewerEvents::IsKnown(ViewerEvents::FullName(step.Event)))
            r.Fail(p + "/event", "unknown application event \"" + step.Event + "\"");
        if (auto* s = optional("string")) step.String = r.String(*s, p + "/string");
        if (auto* b = optional("bool")) step.Bool = r.Bool(*b, p + "/bool");
        return step;
    }
    if (kind == "expectFile") {
        Steps::ExpectFile step{r.String(r.Require(j, "file", p), p + "/file")};
        // A name inside the working folder: nothing absolute and nothing that climbs out of it.
        const std::filesystem::path file(step.File);
        bool climbs = false;
        // Looks at whole path components, so "a..b" is a plain name, while "a/../b" is refused
        // although it would end up inside the folder.
        for (const auto& part : file) climbs = climbs || part == "..";
        // has_root_name is needed besides is_absolute: on Windows "C:save.dat" names a drive and
        // yet counts as relative.
        if (step.File.empty() || file.is_absolute() || file.has_root_name() || climbs)
            r.Fail(p + "/file", "expected a file name inside the working folder");
        if (auto* e = optional("exists")) step.Exists = r.Bool(*e, p + "/exists");
        return step;
    }
    if (kind == "expectTransform") {
        Steps::ExpectTransform t{objectPath()};
        // Pairs each key with the member it fills, so that five alike fields share one reader and
        // absent ones stay unset. The first entry spells out std::pair to fix the type for the
        // others.
        for (auto [key, value] : {std::pair{"position", &t.Position},
                                  {"localPosition", &t.LocalPosition},
                                  {"rotation", &t.Rotation},
                                  {"localRotation", &t.LocalRotation},
                                  {"scale", &t.Scale}})
            if (auto* v = optional(key)) *value = r.Vector(*v, p + "/" + key, 3);
        // Without this a step naming just an object would have nothing to compare.
        if (!t.Position && !t.LocalPosition && !t.Rotation && !t.LocalRotation && !t.Scale)
            r.Fail(p, "expected at least one of \"position\", \"localPosition\", \"rotation\", \"localRotation\", \"scale\"");
        if (auto* tol = optional("tolerance")) t.Tolerance = static_cast<float>(r.Number(*tol, p + "/tolerance", 0.0, 1e6));
        return t;
    }
    if (kind == "expectLog") {
        Steps::ExpectLog step{r.String(r.Require(j, "text", p), p + "/text")};
        if (step.Text.empty()) r.Fail(p + "/text", "expected a text");
        if (auto* l = optional("logged")) step.Logged = r.Bool(*l, p + "/logged");
        return step;
    }
    if (kind == "expectText") {
        Steps::ExpectText step{objectPath()};
        // Unlike the text of expectLog this one may be empty, which expects a label that shows
        // nothing.
        step.Text = r.String(r.Require(j, "text", p), p + "/text");
        return step;
    }
    // Kinds() and this list go together.
    throw std::logic_error("the scenario reader has no fields for \"" + kind + "\"");
}

// The order decides which error is reported: first the kind, then unknown keys, then the time,
// then the fields. For a device step the keys are not checked here; ParseDeviceStep gets the whole
// object and runs before the time is read.
ScenarioStep ParseStep(const Reader& r, const json& j, const std::string& p) {
    if (!j.is_object()) r.Fail(p, "expected a step object");
    ScenarioStep step;
    step.KindName = r.String(r.Require(j, "do", p), p + "/do");
    auto kind = Kinds().find(step.KindName);
    if (kind == Kinds().end()) {
        auto device = ParseDeviceStep(r, j, step.KindName, p);
        if (!device) r.Fail(p + "/do", "unknown step \"" + step.KindName + "\"");
        step.Action = std::move(*device);
    } else {
        // "finger" in a "tap" step fails here, for instance, since only "touch" lists it. The key
        // is copied to a std::string because the inner sets, unlike the outer map, have no
        // transparent comparison.
        r.Keys(
            j, p, [&](std::string_view key) { return key == "do" || key == "time" || kind->second.contains(std::string(key)); },
            "not a key of a \"" + step.KindName + "\" step");
    }
    // Read here for both sorts of step. That times do not go back is checked in ParseScenario,
    // which knows the steps before.
    if (auto t = j.find("time"); t != j.end()) step.Time = r.Number(*t, p + "/time", 0.0, k_MaxTime);
    if (kind != Kinds().end()) step.Action = ParseAction(r, j, step.KindName, p);
    return step;
}

} // namespace

// Numbers take the stream's default form of six significant digits, so a viewport point reads
// "viewport (0.5, 0.25)". The unused z is left out for screen and viewport.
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

// Leaves Folder empty and Environment as written, because source is just a label for messages
// here; LoadScenario, which knows the file, settles both.
Scenario ParseScenario(const json& j, std::string_view source) {
    const Reader r{std::string(source)};
    Scenario scenario;
    scenario.Source = std::string(source);
    // Starts out as for a bare list, with an empty pointer. The object form moves steps and
    // pointer together, so step 3 is reported as "/3" in the one and "/steps/3" in the other.
    const json* steps = &j;
    std::string pointer;
    if (j.is_object()) {
        r.Keys(j, "", {"steps", "description", "platforms", "environment"}, "not a key of a scenario");
        if (auto d = j.find("description"); d != j.end()) scenario.Description = r.String(*d, "/description");
        if (auto e = j.find("environment"); e != j.end()) {
            scenario.Environment = r.String(*e, "/environment");
            // An empty Environment means that none was given, so the file may not write one.
            if (scenario.Environment.empty()) r.Fail("/environment", "expected a file name");
        }
        if (auto list = j.find("platforms"); list != j.end()) {
            // An empty list is refused because empty Platforms stands for all three, the opposite
            // of what "[]" would seem to say.
            if (!list->is_array() || list->empty()) r.Fail("/platforms", "expected a list of platforms (android, ios, editor)");
            for (std::size_t i = 0; i < list->size(); ++i) {
                const std::string at = "/platforms/" + std::to_string(i);
                std::string name = r.String((*list)[i], at);
                if (name != "android" && name != "ios" && name != "editor")
                    r.Fail(at, "unknown platform \"" + name + "\" (android, ios, editor)");
                if (std::find(scenario.Platforms.begin(), scenario.Platforms.end(), name) != scenario.Platforms.end())
                    r.Fail(at, "\"" + name + "\" is named twice");
                scenario.Platforms.push_back(std::move(name));
            }
        }
        steps = &r.Require(j, "steps", "");
        pointer = "/steps";
    }
    if (!steps->is_array()) r.Fail(pointer, "expected a list of steps");
    double last = 0.0;
    for (std::size_t i = 0; i < steps->size(); ++i) {
        const std::string p = pointer + "/" + std::to_string(i);
        ScenarioStep step = ParseStep(r, (*steps)[i], p);
        if (step.Time) {
            // Compared with the latest step that has a time, since steps without one leave last
            // alone: times 1, none, 0.5 fail at the third step. Equal times are accepted and run
            // in file order.
            if (*step.Time < last) r.Fail(p + "/time", fmt::format("goes back in time (an earlier step runs at {} s)", last));
            last = *step.Time;
        }
        scenario.Steps.push_back(std::move(step));
    }
    return scenario;
}

// Takes the text from memory, so Folder stays empty and a relative Environment is not resolved.
Scenario ParseScenarioText(std::string_view text, std::string_view source) {
    return ParseScenario(Platform::Json::Parse(text, source), source);
}

Scenario LoadScenario(const std::string& file) {
    Scenario scenario = ParseScenario(Platform::Json::ReadFile(file, Platform::Fs::k_ScenarioCap), file);
    scenario.Folder = std::filesystem::path(file).parent_path().string();
    // "tap.json" has no parent path, and an empty Folder would mean there is nowhere to look, so
    // the current folder is named outright.
    if (scenario.Folder.empty()) scenario.Folder = ".";
    // In "runs/tap.json" the environment "room.json" becomes "room.json" inside "runs"; an
    // absolute one is kept. The test for empty matters because joining an empty name would give
    // the folder itself and look like a chosen file.
    if (!scenario.Environment.empty() && std::filesystem::path(scenario.Environment).is_relative())
        scenario.Environment = (std::filesystem::path(scenario.Folder) / scenario.Environment).string();
    return scenario;
}

} // namespace OrvantoApp
