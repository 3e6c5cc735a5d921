/*
 * Writes a caught exception as one error-level log entry, naming the operation in the message and
 * in the trace's label.
 */
#include "platform/async/fire_and_forget.h"

#include "platform/log/log.h"

#include <exception>
#include <string>

namespace Platform::Detail {

void LogUnhandled(std::string_view what, std::exception_ptr error) {
    Log::Write(LogLevel::Error, "Unhandled exception in " + std::string(what) + ": " + DescribeException(error),
               ExceptionTrace(error, "FireAndForget of " + std::string(what)));
}

} // namespace Platform::Detail
