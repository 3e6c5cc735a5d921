#include "interaction/xr_event_thrower_sequence.h"

#include "platform/log/log.h"
#include "platform/scene/component_registry.h"

#include <fmt/format.h>

namespace Orvanto::XR::EventSystem {

void XrEventThrowerSequence::Start() {
    // Replaces the plain thrower's start: a sequence never throws m_EventID at start.
    m_Index = StartIndex;
    const auto count = static_cast<std::int64_t>(EventIds.size());
    if (count == 0) {
        Platform::Log::Error(fmt::format("XrEventThrowerSequence on \"{}\": EventIds is empty; its steps throw nothing.",
                                         GameObject().Path()));
    } else if (StartIndex < 0 || StartIndex >= count) {
        Platform::Log::Error(fmt::format("XrEventThrowerSequence on \"{}\": StartIndex {} is outside EventIds (0 to {}).",
                                         GameObject().Path(), StartIndex, count - 1));
    }
}

void XrEventThrowerSequence::ThrowNextEvent() {
    ++m_Index;
    if (m_Index >= static_cast<std::int64_t>(EventIds.size())) m_Index = 0;
    ThrowAtIndex();
}

void XrEventThrowerSequence::ThrowPreviousEvent() {
    --m_Index;
    if (m_Index < 0) m_Index = static_cast<std::int32_t>(EventIds.size()) - 1;
    ThrowAtIndex();
}

void XrEventThrowerSequence::ThrowAtIndex() {
    if (m_Index < 0 || m_Index >= static_cast<std::int64_t>(EventIds.size())) {
        Platform::Log::Error(fmt::format(
            "XrEventThrowerSequence on \"{}\": step to index {} is outside EventIds ({} entries); nothing thrown.",
            GameObject().Path(), m_Index, EventIds.size()));
        return;
    }
    ThrowEvent(EventIds[static_cast<std::size_t>(m_Index)]);
}

void XrEventThrowerSequence::Register(Platform::ComponentRegistry& registry) {
    registry.Register<XrEventThrowerSequence>("XrEventThrowerSequence")
        .Inherit<XrEventThrower>()
        .Field("EventIds", &XrEventThrowerSequence::EventIds)
        .Field("StartIndex", &XrEventThrowerSequence::StartIndex)
        .Operation("ThrowNextEvent", &XrEventThrowerSequence::ThrowNextEvent)
        .Operation("ThrowPreviousEvent", &XrEventThrowerSequence::ThrowPreviousEvent);
}

} // namespace Orvanto::XR::EventSystem
