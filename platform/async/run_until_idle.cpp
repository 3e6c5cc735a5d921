/*
 * Pumps the main-thread queue on the calling thread until both the in-flight count and the queue
 * reach zero, or the bound passes.
 */
#include "platform/async/run_until_idle.h"

#include "platform/async/in_flight.h"
#include "platform/async/main_thread_queue.h"
#include "platform/log/log.h"

#include <algorithm>
#include <string>

namespace Platform {

// Both are needed: a coroutine suspended in Yield sits in the queue without a token, while a
// running worker job has a token but nothing queued yet.
bool IsIdle() { return InFlight::Count() == 0 && MainThreadQueue::Instance().Pending() == 0; }

bool RunUntilIdle(std::chrono::milliseconds bound) {
    MainThreadQueue& queue = MainThreadQueue::Instance();
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!IsIdle()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            std::string running = InFlight::Describe();
            const std::size_t queued = queue.Pending();
            // With two worker jobs running and three items queued, this gives "worker job (2), 3
            // queued for the main thread".
            if (queued > 0) running += (running.empty() ? "" : ", ") + std::to_string(queued) + " queued for the main thread";
            Log::Error("Work still running after " + std::to_string(bound.count()) + " ms: " + running);
            return false;
        }
        // Wakes as soon as a continuation is posted; the wait only bounds a check of the count.
        queue.RunOne(
            std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now), std::chrono::milliseconds(10)));
    }
    return true;
}

} // namespace Platform
