/*
 * Supplies two component types whose fields and operations are registered by name, plus a call log
 * that shows which operation ran, on which object and with what argument. RegisterTestComponents
 * ties the names to the members; an operation run on a Door then appends a line to the list behind
 * Calls(). That list lasts for the whole process, so a test comparing all of it has to clear it
 * first.
 */
#pragma once

// Component types shared by the registry, callback and scene-file tests.

#include "platform/scene/component_registry.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <string>
#include <vector>

namespace Platform::Testing {

// A static inside an inline function is a single object across all source files that include this
// header. Returning a reference lets tests clear it.
inline std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

enum class Mode { SHOW, HIDE, TOGGLE };

class Door : public Component {
public:
    std::string Label;
    int Count = 0;
    float Speed = 0.0f;
    bool Open = false;
    Mode DoorMode = Mode::SHOW;
    glm::vec3 Offset{0.0f};
    glm::vec4 Tint{1.0f};
    std::vector<int> Ids;
    Ref<SceneObject> Target;
    Ref<Door> Partner;
    std::vector<Ref<SceneObject>> Items;
    CallbackList OnOpen;

    void Ping() { Calls().push_back(GameObject().Name() + ".Ping()"); }
    void Say(const std::string& text) { Calls().push_back(GameObject().Name() + ".Say(" + text + ")"); }
    // Only records the call; Count keeps its value.
    void SetCount(int n) { Calls().push_back(GameObject().Name() + ".SetCount(" + std::to_string(n) + ")"); }
    // std::to_string writes six decimals, so 1.5 is logged as "SetSpeed(1.500000)".
    void SetSpeed(float s) { Calls().push_back(GameObject().Name() + ".SetSpeed(" + std::to_string(s) + ")"); }
    void SetOpen(bool b) { Calls().push_back(GameObject().Name() + ".SetOpen(" + (b ? "true" : "false") + ")"); }
    void Link(SceneObject* o) { Calls().push_back(GameObject().Name() + ".Link(" + (o ? o->Name() : "null") + ")"); }
    void Play(std::string name) { Calls().push_back(GameObject().Name() + ".Play(string " + name + ")"); }
    // Logged as Play, the name it shares with the string version in the registry, so the argument
    // text tells which of the two was chosen.
    void PlayWith(Door* door) {
        Calls().push_back(GameObject().Name() + ".Play(Door on " + (door ? door->GameObject().Name() : "null") + ")");
    }
};

class Knob : public Component {
public:
    int Turns = 0;
};

// Registered names can differ from the members: "Mode" stands for DoorMode, and "Play" is
// registered twice with different parameter types.
inline void RegisterTestComponents(ComponentRegistry& r) {
    r.Register<Door>("Door")
        .Field("Label", &Door::Label)
        .Field("Count", &Door::Count)
        .Field("Speed", &Door::Speed)
        .Field("Open", &Door::Open)
        .Field("Mode", &Door::DoorMode, {{"SHOW", Mode::SHOW}, {"HIDE", Mode::HIDE}, {"TOGGLE", Mode::TOGGLE}})
        .Field("Offset", &Door::Offset)
        .Field("Tint", &Door::Tint)
        .Field("Ids", &Door::Ids)
        .Field("Target", &Door::Target)
        .Field("Partner", &Door::Partner)
        .Field("Items", &Door::Items)
        .Field("OnOpen", &Door::OnOpen)
        .Operation("Ping", &Door::Ping)
        .Operation("Say", &Door::Say)
        .Operation("SetCount", &Door::SetCount)
        .Operation("SetSpeed", &Door::SetSpeed)
        .Operation("SetOpen", &Door::SetOpen)
        .Operation("Link", &Door::Link)
        .Operation("Play", &Door::Play)
        .Operation("Play", &Door::PlayWith);
    r.Register<Knob>("Knob").Field("Turns", &Knob::Turns);
}

} // namespace Platform::Testing
