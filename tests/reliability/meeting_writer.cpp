// Child of the crash test: saves meeting records FIRST, FIRST + 1, ... into PATH through the
// viewer's own meeting record code, one after another, and writes each number to standard output
// once its save has completed. COUNT 0 runs until the process is killed.
// Usage: reliability_meeting_writer PATH FIRST COUNT

#include "platform/async/run_until_complete.h"
#include "platform/fs/files.h"
#include "platform/log/log.h"
#include "storage/meeting_info_handler.h"
#include "tests/reliability/meeting_records.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

// Errors only, to standard error: the test reads standard output.
class ErrorSink : public Platform::LogSink {
public:
    void Write(const Platform::LogMessage& message) override {
        if (message.Level == Platform::LogLevel::Error) std::fprintf(stderr, "%s\n", message.Text.c_str());
    }
};

void Confirm(long i) {
    std::string line = std::to_string(i) + "\n";
    if (::write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::exit(3);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PATH FIRST COUNT\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const long first = std::strtol(argv[2], nullptr, 10);
    const long count = std::strtol(argv[3], nullptr, 10);
    Platform::Log::SetConsoleEnabled(false);
    Platform::Log::AddSink(std::make_shared<ErrorSink>());
    // The test's folder is removed again, as a temporary device root is: its saves are not flushed
    // to the disk, so the test shows that the rename alone leaves no torn file.
    Platform::Fs::SetDurableWrites(std::filesystem::path(path).parent_path().string(), false);

    using Orvanto::XR::MeetingInfoHandler;
    try {
        for (long i = first; count == 0 || i < first + count; ++i) {
            if (i % 2 == 0) {
                MeetingInfoHandler::SaveStartMeetingTime(path, Reliability::Time(i));
                Platform::RunUntilComplete(MeetingInfoHandler::Flush(path));
            } else {
                Platform::RunUntilComplete(
                    MeetingInfoHandler::SaveEndMeetingTime(path, Reliability::Time(i), Reliability::Reading(i)));
            }
            Confirm(i);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "meeting writer: %s\n", e.what());
        return 1;
    }
    return 0;
}
