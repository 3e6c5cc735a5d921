/*
 * Starts the program named by Path; a std::exception from a failed start ends in the log and does
 * not reach the caller.
 */
#include "launch/windows_open_another_app.h"

#include "platform/log/log.h"
#include "platform/process/process_start.h"

#include <fmt/format.h>

#include <exception>

namespace Orvanto::CrossPlatformUtils {

void Windows_OpenAnotherApp::OpenAnotherApp() {
    try {
        Platform::ProcessStart::Start(Path());
    } catch (const std::exception& e) {
        Platform::Log::Error(fmt::format("[OpenAnotherApp]: Cannot open app ({0}).", e.what()));
    }
}

} // namespace Orvanto::CrossPlatformUtils
