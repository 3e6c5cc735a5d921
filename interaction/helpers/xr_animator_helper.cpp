/*
 * Changes parameters of the animator on the same object, holding Boolean changes back unless a
 * chosen layer is in a waiting state. Awake looks the animator up once and stores a reference that
 * later calls go through. Boolean operations ask Waiting for the animator and drop the change when
 * it returns null, so a dropped change is not queued for later. The integer operation reads the
 * reference directly and skips that gate.
 */
#include "interaction/helpers/xr_animator_helper.h"

#include "interaction/helpers/xr_event_args_behavior.h"
#include "platform/log/log.h"
#include "platform/scene/component_registry.h"

#include <fmt/format.h>

namespace Orvanto::XR::EventSystem {

namespace {
constexpr const char* k_WaitingTag = "Waiting";
}

void XrAnimatorHelper::Awake() {
    if (auto* animator = GameObject().GetComponent<Platform::Animator>()) {
        m_Animator = animator->GetRef<Platform::Animator>();
    } else {
        Platform::Log::Error(
            fmt::format("XrAnimatorHelper on \"{}\" needs an Animator on the same object.", GameObject().Path()));
    }
}

Platform::Animator* XrAnimatorHelper::Waiting(std::string_view layer) const {
    Platform::Animator* animator = m_Animator.Get();
    if (!animator) return nullptr;
    const int index = animator->GetLayerIndex(layer);
    if (index < 0) return nullptr;
    // Folds the tag test into the returned pointer, so callers need one null check for no
    // animator, no such layer and a state without the tag.
    return animator->GetCurrentAnimatorStateInfo(index).IsTag(k_WaitingTag) ? animator : nullptr;
}

void XrAnimatorHelper::SetAnimatorBoolToTrue(const std::string& name) {
    if (auto* animator = Waiting(name)) animator->SetBool(name, true);
}

void XrAnimatorHelper::SetAnimatorBoolToFalse(const std::string& name) {
    if (auto* animator = Waiting(name)) animator->SetBool(name, false);
}

void XrAnimatorHelper::SetAnimatorBoolToTrue(XrEventArgsBehavior* args) { SetGuarded(args, true); }

void XrAnimatorHelper::SetAnimatorBoolToFalse(XrEventArgsBehavior* args) { SetGuarded(args, false); }

void XrAnimatorHelper::SetGuarded(XrEventArgsBehavior* args, bool value) {
    if (!args) return;
    const auto layer = args->GetValue("Layer");
    const auto name = args->GetValue("Name");
    // Both entries must exist, and a missing one ends the call silently. An entry with an empty
    // Value still counts as present, because only an absent name gives nullopt.
    if (!layer || !name) return;
    if (auto* animator = Waiting(*layer)) animator->SetBool(*name, value);
}

void XrAnimatorHelper::ToggleAnimatorBool(const std::string& name) {
    // With the text Door, a waiting layer Door and its Boolean at false, the call sets true. A
    // further call made after the layer has left the tagged state changes nothing.
    if (auto* animator = Waiting(name)) animator->SetBool(name, !animator->GetBool(name));
}

void XrAnimatorHelper::SetPropertyInt(int value) {
    if (auto* animator = m_Animator.Get()) animator->SetInteger(m_PropertyName, value);
}

void XrAnimatorHelper::Register(Platform::ComponentRegistry& registry) {
    using Self = XrAnimatorHelper;
    // The casts choose between the text and object overloads, since the address of an overloaded
    // method is ambiguous without a target type.
    registry.Register<Self>("XrAnimatorHelper")
        .Field("m_PropertyName", &Self::m_PropertyName)
        .Operation("SetAnimatorBoolToTrue", static_cast<void (Self::*)(const std::string&)>(&Self::SetAnimatorBoolToTrue))
        .Operation("SetAnimatorBoolToTrue", static_cast<void (Self::*)(XrEventArgsBehavior*)>(&Self::SetAnimatorBoolToTrue))
        .Operation("SetAnimatorBoolToFalse", static_cast<void (Self::*)(const std::string&)>(&Self::SetAnimatorBoolToFalse))
        .Operation("SetAnimatorBoolToFalse", static_cast<void (Self::*)(XrEventArgsBehavior*)>(&Self::SetAnimatorBoolToFalse))
        .Operation("ToggleAnimatorBool", &Self::ToggleAnimatorBool)
        .Operation("SetPropertyInt", &Self::SetPropertyInt);
}

} // namespace Orvanto::XR::EventSystem
