#pragma once

namespace Platform::Android {
class SimulatedJavaBridge;
}

namespace Platform {

// Puts every simulated device service back to its start state: permissions, location service,
// app groups, a fresh simulated Java bridge, and an empty device journal. For tests and the host
// before a run. Main thread only; no UI-thread work may be pending.
void ResetDeviceSimulation();

// The simulated Java bridge in use, or null when the host installed another bridge.
Android::SimulatedJavaBridge* SimulatedBridge();

} // namespace Platform
