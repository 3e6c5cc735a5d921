#include "platform/async/fire_and_forget.h"

#include "platform/log/log.h"

#include <exception>
#include <string>

namespace Platform::Detail {

void LogUnhandled(std::string_view what, std::exception_ptr error) {
    std::string reason = "unknown exception";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (...) {
    }
    Log::Error("Unhandled exception in " + std::string(what) + ": " + reason);
}

} // namespace Platform::Detail
