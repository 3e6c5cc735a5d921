#pragma once

#include <thread>

namespace Platform {

// The runtime's main thread: the one that runs every component, every event dispatch and every
// continuation. By default it is the thread that started the program.
class MainThread {
public:
    // Call on the thread that is to become the main thread (tests that host their own loop).
    static void MarkCurrent();
    static bool IsCurrent();
    static std::thread::id Id();
};

} // namespace Platform
