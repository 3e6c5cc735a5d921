/*
 * Probes a display by briefly opening an Xlib connection.
 */
#include "tests/view/display_server.h"

#include <X11/Xlib.h>

namespace ViewTests {

bool ClientConnects(const std::string& display) {
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection) return false;
    // Left open, the connection would outlive the probe.
    XCloseDisplay(connection);
    return true;
}

} // namespace ViewTests
