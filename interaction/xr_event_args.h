#pragma once

#include <cstdint>
#include <string>

namespace Orvanto::XR::EventSystem {

// The argument object of one interaction event. A thrower makes a fresh one per event; every
// handler of that dispatch receives the same object.
class XrEventArgs {
public:
    XrEventArgs() = default;
    explicit XrEventArgs(std::string eventID, std::int32_t layerID = 0, bool value = false)
        : m_EventID(std::move(eventID)), m_LayerID(layerID), m_Bool(value) {}

    const std::string& EventID() const { return m_EventID; }
    void SetEventID(std::string eventID) { m_EventID = std::move(eventID); }
    std::int32_t LayerID() const { return m_LayerID; }
    void SetLayerID(std::int32_t layerID) { m_LayerID = layerID; }
    bool Bool() const { return m_Bool; }
    void SetBool(bool value) { m_Bool = value; }

private:
    std::string m_EventID;
    std::int32_t m_LayerID = 0;
    bool m_Bool = false;
};

} // namespace Orvanto::XR::EventSystem
