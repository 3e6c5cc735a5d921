#pragma once

// A wait with a deadline that says, when it runs out, what it waited for: tests that start other
// programs tell a machine that was slow from a program that failed.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace ViewTests {

// Asks `done` every 50 ms until it is true (nothing) or `seconds` have passed: then
// "<what>: not within <seconds> s". `done` may end the wait early with a reason of its own by
// setting `why` (a program that has ended, say).
inline std::optional<std::string> WaitUntil(const std::string& what, double seconds,
                                            const std::function<bool(std::string& why)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string why;
    while (true) {
        if (done(why)) return std::nullopt;
        if (!why.empty()) return what + ": " + why;
        if (std::chrono::steady_clock::now() >= deadline) return what + ": not within " + std::to_string(int(seconds)) + " s";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace ViewTests
