/*
 * Connects a state machine to the AnimationPlayer near it. Evaluate advances the machine, then
 * PlayEnteredStates compares each layer's current state with the one last acted on and starts or
 * stops a clip where they differ. The layer index doubles as the player's slot, so higher layers
 * are applied later and win on shared nodes. Parameter calls go to the machine, and it is the next
 * Evaluate that turns their effect into clips.
 */
#include "platform/render/animator.h"

#include "platform/log/log.h"
#include "platform/render/animation_player.h"
#include "platform/scene/component_registry.h"
#include "platform/scene/scene.h"

#include <fmt/format.h>

#include <algorithm>

namespace Platform {

namespace {

LiveList<Animator>& Live() {
    static LiveList<Animator> live;
    return live;
}

} // namespace

std::string Animator::Where() const { return GameObject().Path(); }

void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
    m_Machine = AnimatorStateMachine(std::move(controller));
    // Forgets the states of the previous controller; otherwise an equal index in the new one would
    // look already entered and its clip would not start.
    m_Entered.clear();
}

void Animator::Evaluate(float deltaTime) {
    m_Machine.Evaluate(deltaTime);
    PlayEnteredStates();
}

void Animator::PlayEnteredStates() {
    const int layers = m_Machine.LayerCount();
    // -1 marks a layer as not yet acted on, so after a reset or a change of layer count the
    // current state of each layer is treated as newly entered.
    if (m_Entered.size() != static_cast<std::size_t>(layers)) m_Entered.assign(static_cast<std::size_t>(layers), -1);
    AnimationPlayer* player = nullptr;
    // The hierarchy is searched at most once per call, and only when some layer has changed state;
    // a frame without changes costs just the comparisons.
    bool looked = false;
    for (int l = 0; l < layers; ++l) {
        const int state = m_Machine.CurrentStateIndex(l);
        int& entered = m_Entered[static_cast<std::size_t>(l)];
        // Only a change of index counts, so a clip runs on undisturbed while its state stays
        // current.
        if (state == entered) continue;
        // Recorded before the player is known, so a missing player or clip is dealt with once per
        // entry and the error below is not repeated every frame.
        entered = state;
        if (!looked) {
            looked = true;
            player = GameObject().GetComponentInParent<AnimationPlayer>();
            if (!player) player = GameObject().GetComponentInChildren<AnimationPlayer>(true);
        }
        if (!player) continue; // an animator of a scene, not of a package: its states play nothing
        const auto& definition = Controller().Layers[static_cast<std::size_t>(l)].States[static_cast<std::size_t>(state)];
        if (!definition.Clip.empty()) {
            if (!player->FindClip(definition.Clip)) {
                Log::Error(fmt::format("Animator on \"{}\": state \"{}\" names the clip \"{}\", which the package does not have",
                                       Where(), definition.Name, definition.Clip));
                // Ends the previous state's clip, which would otherwise go on moving nodes under
                // the new state.
                player->Stop(l);
                continue;
            }
            player->Play(definition.Clip, definition.Loop, l);
        } else if (player->FindClip(definition.Name)) {
            player->Play(definition.Name, definition.Loop, l);
        } else {
            player->Stop(l);
        }
    }
}

bool Animator::GetBool(std::string_view name) const {
    // The machine returns an empty result for a name it cannot serve as a Boolean; that becomes a
    // logged error and false, so a caller cannot tell it from a real false by the value alone.
    if (auto value = m_Machine.GetBool(name)) return *value;
    Log::Error(fmt::format("Animator on \"{}\": no Boolean parameter \"{}\"", Where(), name));
    return false;
}

void Animator::SetBool(std::string_view name, bool value) {
    if (!m_Machine.SetBool(name, value))
        Log::Error(fmt::format("Animator on \"{}\": no Boolean parameter \"{}\"", Where(), name));
}

int Animator::GetInteger(std::string_view name) const {
    if (auto value = m_Machine.GetInteger(name)) return *value;
    Log::Error(fmt::format("Animator on \"{}\": no integer parameter \"{}\"", Where(), name));
    return 0;
}

void Animator::SetInteger(std::string_view name, int value) {
    if (!m_Machine.SetInteger(name, value))
        Log::Error(fmt::format("Animator on \"{}\": no integer parameter \"{}\"", Where(), name));
}

std::string Animator::GetLayerName(int layer) const {
    if (layer < 0 || layer >= LayerCount()) return {};
    return Controller().Layers[static_cast<std::size_t>(layer)].Name;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    if (layer < 0 || layer >= LayerCount())
        Log::Error(fmt::format("Animator on \"{}\": no layer with index {} ({} layers)", Where(), layer, LayerCount()));
    return m_Machine.CurrentState(layer);
}

std::vector<Animator*> Animator::LiveAnimators(const Scene* scene) {
    std::vector<Animator*> result;
    LiveAnimators(scene, result);
    return result;
}

void Animator::LiveAnimators(const Scene* scene, std::vector<Animator*>& out) {
    // The vector is emptied first, so results do not pile up when the caller reuses it.
    out.clear();
    Live().ForEach([&](Animator& animator) {
        if (!scene || &animator.GetScene() == scene) out.push_back(&animator);
    });
}

void Animator::OnEnable() {
    // Resetting the machine and m_Entered together makes the start states play their clips again.
    // When state is kept, both stay, and the clips already in the player are not restarted.
    if (m_ResetOnEnable) {
        m_Machine.Reset();
        m_Entered.clear();
    }
    m_ResetOnEnable = false;
    Live().Add(*this, m_LivePlace);
}

void Animator::OnDisable() {
    // The decision is taken on disabling, so changing m_KeepStateOnDisable while disabled has no
    // effect until the next disable.
    m_ResetOnEnable = !m_KeepStateOnDisable;
    Live().Remove(m_LivePlace);
}

void Animator::Register(ComponentRegistry& registry) {
    FieldInfo controller;
    controller.Name = "Controller";
    controller.Read = [](Component& c, const nlohmann::json& value, LoadContext& context) -> std::string {
        std::vector<std::string> errors;
        auto parsed = std::make_shared<const AnimatorController>(AnimatorController::FromJson(value, errors));
        static_cast<Animator&>(c).SetController(std::move(parsed));
        // Each problem is its own load error; the sound part of the controller is in use.
        for (std::size_t i = 0; i + 1 < errors.size(); ++i) context.Error(errors[i]);
        return errors.empty() ? std::string() : errors.back();
    };
    controller.Copy = [](const Component& from, Component& to, const CloneContext&) {
        // The clone starts from the defaults, as a freshly made object does.
        const auto& source = static_cast<const Animator&>(from);
        // Copies the definition into a new controller, and SetController builds a new machine on
        // it, so neither parameters nor current states are shared with the source.
        static_cast<Animator&>(to).SetController(std::make_shared<const AnimatorController>(source.Controller()));
    };

    registry.Register<Animator>("Animator")
        .CustomField(std::move(controller))
        .Field("KeepStateOnDisable", &Animator::m_KeepStateOnDisable)
        .Operation("SetEnabled", &Component::SetEnabled);
}

} // namespace Platform
