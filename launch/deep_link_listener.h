#pragma once

#include "platform/scene/component.h"

// A placeholder the main scene carries: the viewer receives no deep links, so it does nothing.
class DeepLinkListener : public Platform::Component {};
