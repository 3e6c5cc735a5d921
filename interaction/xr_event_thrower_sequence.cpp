/*
 * Moves an index through a list of event ids and throws the id it lands on through the inherited
 * ThrowEvent. Start loads m_Index from StartIndex, and steps made before that count from 0 and are
 * forgotten when it runs. Both step methods wrap and store the index first, then leave the range
 * check to ThrowAtIndex.
 */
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
        Platform::Log::Error(
            fmt::format("XrEventThrowerSequence on \"{}\": EventIds is empty; its steps throw nothing.", GameObject().Path()));
    } else if (StartIndex < 0 || StartIndex >= count) {
        // Only reported: m_Index keeps the value. With 3 entries, StartIndex 7 steps forward to 8
        // and wraps to 0, but steps back to 6 and throws nothing.
        Platform::Log::Error(fmt::format("XrEventThrowerSequence on \"{}\": StartIndex {} is outside EventIds (0 to {}).",
                                         GameObject().Path(), StartIndex, count - 1));
    }
}

// The step is computed in 64 bits so that an author's StartIndex at the ends of the 32-bit range
// cannot overflow; the result always fits again.
void XrEventThrowerSequence::ThrowNextEvent() {
    std::int64_t index = static_cast<std::int64_t>(m_Index) + 1;
    // With 3 entries, index 2 gives 3 and wraps to 0. An empty list can also give 0, which
    // ThrowAtIndex turns down.
    if (index >= static_cast<std::int64_t>(EventIds.size())) index = 0;
    m_Index = static_cast<std::int32_t>(index);
    ThrowAtIndex();
}

void XrEventThrowerSequence::ThrowPreviousEvent() {
    std::int64_t index = static_cast<std::int64_t>(m_Index) - 1;
    // Wraps only below zero. An empty list gives -1 here, which ThrowAtIndex turns down.
    if (index < 0) index = static_cast<std::int64_t>(EventIds.size()) - 1;
    m_Index = static_cast<std::int32_t>(index);
    ThrowAtIndex();
}

void XrEventThrowerSequence::ThrowAtIndex() {
    // m_Index has already moved, so after a rejected step the next one goes on from the rejected
    // index.
    if (m_Index < 0 || m_Index >= static_cast<std::int64_t>(EventIds.size())) {
        Platform::Log::Error(
            fmt::format("XrEventThrowerSequence on \"{}\": step to index {} is outside EventIds ({} entries); nothing thrown.",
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
