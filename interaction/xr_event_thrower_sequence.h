#pragma once

#include "interaction/xr_event_thrower.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Orvanto::XR::EventSystem {

// Steps through EventIds, forwards or back, wrapping around at both ends; the entry at
// StartIndex counts as current before the first step. It never throws at start, whatever
// m_Trigger says; its other moments throw the single m_EventID as a plain thrower does.
//
// A step that lands outside EventIds (the list is empty, or StartIndex lies outside it and the
// wrap does not bring the index back in) throws nothing and logs an error naming the object.
// Main thread only.
class XrEventThrowerSequence : public XrEventThrower {
public:
    void Start() override;

    void ThrowNextEvent();
    void ThrowPreviousEvent();

    std::int32_t Index() const { return m_Index; }

    // Type "XrEventThrowerSequence": the fields and operations of "XrEventThrower", fields
    // "EventIds", "StartIndex"; operations "ThrowNextEvent", "ThrowPreviousEvent".
    static void Register(Platform::ComponentRegistry& registry);

    // Author-set.
    std::vector<std::string> EventIds;
    std::int32_t StartIndex = 0;

private:
    void ThrowAtIndex();

    std::int32_t m_Index = 0;
};

} // namespace Orvanto::XR::EventSystem
