#pragma once

#include <string>

namespace Orvanto::AR {

// Payload of every application event; passed by value, so each listener gets its own copy.
struct EventParam {
    bool Error = false;
    float _float = 0.0f;
    bool _bool = false;
    std::string _string; // empty also stands for "absent"

    bool operator==(const EventParam&) const = default;
};

} // namespace Orvanto::AR
