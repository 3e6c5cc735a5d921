#pragma once

// The viewer's application events as the simulator names them: every event of the bus, and the
// ones that tell the screens what to show.

#include <string>
#include <string_view>
#include <vector>

namespace OrvantoApp::ViewerEvents {

// Every application event name, in the bus's own order.
const std::vector<std::string>& All();
// The events that switch or change a screen (a subset of All).
bool IsScreen(std::string_view fullName);
bool IsKnown(std::string_view fullName);
// "SurfaceFound" -> "ArApp_SurfaceFound"; a full name is kept.
std::string FullName(std::string_view name);
// "ArApp_SurfaceFound" -> "SurfaceFound".
std::string ShortName(std::string_view fullName);

} // namespace OrvantoApp::ViewerEvents
