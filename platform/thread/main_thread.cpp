#include "platform/thread/main_thread.h"

#include <atomic>

namespace Platform {
namespace {
// Static initialisation runs on the thread that starts the program.
std::atomic<std::thread::id> g_mainThreadId{std::this_thread::get_id()};
} // namespace

void MainThread::MarkCurrent() { g_mainThreadId.store(std::this_thread::get_id()); }
bool MainThread::IsCurrent() { return g_mainThreadId.load() == std::this_thread::get_id(); }
std::thread::id MainThread::Id() { return g_mainThreadId.load(); }

} // namespace Platform
