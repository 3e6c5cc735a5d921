#pragma once

// Shows "Orvanto AR - <version>" on the label of its own object, before the first frame. The
// version is the installed package's version name as the platform reports it. Main thread only.

#include "platform/scene/component.h"

namespace Platform {
class ComponentRegistry;
}

class VersionNumber : public Platform::Component {
public:
    void Start() override;

    static void Register(Platform::ComponentRegistry& registry);
};
