// What a run did: gathered at its end, as the summary text and as JSON.
#include "app/simulator/simulator_state.h"

#include "app/meeting_format.h"
#include "app/simulator/viewer_events.h"
#include "core/event_definition.h"
#include "platform/app/device_journal.h"
#include "platform/app/frame_clock.h"
#include "platform/render/animation_player.h"
#include "storage/meeting_info.h"
#include "storage/nrbf/nrbf_reader.h"
#include "storage/record_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace OrvantoApp {

namespace fs = std::filesystem;

// Runs once for a Result: Files is appended to, so a second call would list the same files twice.
// A folder that cannot be walked gives a shorter or empty file list, and a record that cannot be
// decoded gives its reason in MeetingRecord, so the rest of the summary can still be written.
void Simulator::State::Collect() {
    Result.Time = Platform::FrameClock::Instance().Time();
    Result.Log = Sink->Lines();
    Result.Journal = Platform::DeviceJournal::Instance().Lines();
    Result.ClipsPlayed = Platform::AnimationPlayer::PlayedClips();
    std::error_code ec;
    // With an error_code a missing or unreadable folder ends the loop before its first turn
    // instead of throwing. A failed query on one entry does not end the walk: increment sets ec
    // anew before the condition looks at it.
    for (fs::directory_iterator it(Result.WorkingFolder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        Result.Files.push_back({it->path().filename().string(), it->file_size(ec)});
    }
    // Directory order is unspecified, so sorting by name makes equal folders give equal summaries.
    std::sort(Result.Files.begin(), Result.Files.end(), [](auto& a, auto& b) { return a.Name < b.Name; });

    const std::string meeting = (fs::path(Result.WorkingFolder) / Orvanto::XR::k_MeetingFileName).string();
    // The early return leaves MeetingRecordJson unset, which makes SummaryJson fall back to this
    // text.
    if (!RecordFiles::Exists(meeting)) {
        Result.MeetingRecord = "none (no meeting.info in the working folder)";
        return;
    }
    // Both forms come from one read, so they describe the same bytes. The JSON is set last: if an
    // earlier call throws, it stays unset and the catch puts the reason into the text.
    try {
        const auto bytes = RecordFiles::ReadAll(meeting, RecordFiles::k_RecordFileCap);
        const auto record = Orvanto::XR::MeetingInfo::FromNrbf(*Nrbf::Read(bytes, Orvanto::XR::RecordSchema()).Root);
        Result.MeetingRecord = MeetingRecordText(record, MeetingTextForm::Line);
        Result.MeetingRecordJson = MeetingRecordJson(record);
    } catch (const std::exception& e) {
        Result.MeetingRecord = meeting + ": not a meeting record: " + e.what();
    }
}

namespace {

// A time of the frame clock, which counts in single precision, to the microsecond: frame 123 at
// 30 a second is 4.1 and frame 271 is 9.033334, not 4.1000004 or 9.03333380445838.
double ClockTime(double time) { return std::round(time * 1e6) / 1e6; }

} // namespace

// Leaves out what says nothing: the string is given for ChangeInfoText alone, and a flag that is
// false is not mentioned. SummaryJson writes the string and the flag of every event, so look there
// when this line is too short.
std::string RunEvent::Describe() const {
    std::string text = ViewerEvents::ShortName(Name);
    // The loading screen's flag changes nothing: the panel is shown whichever it is.
    if (Name == Orvanto::AR::EventDefinition::ChangeInfoText)
        text += " '" + String + "'";
    else if (Bool && Name != Orvanto::AR::EventDefinition::UILoadingScreen)
        text += " true";
    if (Error) text += " (error)";
    return text;
}

// Formats fields already gathered and changes nothing, so Collect has to come first for the time,
// files, clips, journal and meeting record. Log is left out here and appears only in SummaryJson.
std::string RunResult::SummaryText() const {
    // The separator depends on the text being empty so far, not on the item's position: "a" and
    // "b" give "a, b", while an empty first item adds nothing and no separator after it.
    auto join = [](const std::vector<std::string>& items, const char* separator) {
        std::string text;
        for (const auto& item : items) text += (text.empty() ? "" : separator) + item;
        return text.empty() ? std::string("none") : text;
    };
    std::string out = "Summary\n";
    out += fmt::format("  frames: {} ({:.3f} s){}\n", Frames, Time, QuitRequested ? ", quit requested" : "");
    out += fmt::format("  steps: {}\n", Steps.size());
    for (const StepRecord& step : Steps)
        out += fmt::format("    frame {:4}  {:2} {}: {}\n", step.Frame, step.Index, step.Kind, step.What);
    out += "  states: " + join(States, " -> ") + "\n";
    out += "  screens: " + join(Screens, ", ") + "\n";
    for (const RunScreen& screen : ScreenTexts) {
        out += fmt::format("    frame {:4}  {}:", screen.Frame, screen.Name);
        for (const auto& text : screen.Texts) out += " \"" + text + "\"";
        out += screen.Texts.empty() ? " (no text)\n" : "\n";
    }
    out += "  clips played: " + join(ClipsPlayed, ", ") + "\n";
    out += fmt::format("  application events: {}\n", Events.size());
    // The widths are minimums that keep the columns level: frame 123 at 4.1 s prints as " 123" and
    // "   4.100", and a longer number widens its line rather than being cut.
    for (const RunEvent& e : Events) out += fmt::format("    frame {:4} {:8.3f} s  {}\n", e.Frame, e.Time, e.Describe());
    out += "  working folder: " + (WorkingFolder.empty() ? std::string("none") : WorkingFolder) + "\n";
    if (Files.empty()) out += "    (empty)\n";
    for (const RunFile& f : Files) out += fmt::format("    {} ({} bytes)\n", f.Name, f.Size);
    out += "  meeting record: " + MeetingRecord + "\n";
    out += fmt::format("  device journal: {} entries\n", Journal.size());
    for (const auto& line : Journal) out += "    " + line + "\n";
    out += "  result: " + (Passed ? std::string("passed") : "FAILED: " + Failure) + "\n";
    return out;
}

nlohmann::ordered_json RunResult::SummaryJson() const {
    // The lists start as explicit arrays so that a run without entries writes [] and not null.
    nlohmann::ordered_json events = nlohmann::ordered_json::array();
    for (const RunEvent& e : Events)
        events.push_back({{"frame", e.Frame},
                          {"time", ClockTime(e.Time)},
                          {"event", e.Name},
                          {"string", e.String},
                          {"bool", e.Bool},
                          {"error", e.Error}});
    nlohmann::ordered_json screens = nlohmann::ordered_json::array();
    for (const RunScreen& s : ScreenTexts) screens.push_back({{"name", s.Name}, {"frame", s.Frame}, {"texts", s.Texts}});
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const RunFile& f : Files) files.push_back({{"name", f.Name}, {"size", f.Size}});
    nlohmann::ordered_json steps = nlohmann::ordered_json::array();
    for (const StepRecord& s : Steps)
        steps.push_back({{"index", s.Index}, {"kind", s.Kind}, {"frame", s.Frame}, {"what", s.What}});
    // ordered_json keeps the keys in the order written here. Two values change type: "failure" is
    // null after a pass and text otherwise, and "meetingRecord" is the decoded record or, without
    // one, the text saying why.
    return {{"passed", Passed},
            {"failure", Passed ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(Failure)},
            {"frames", Frames},
            {"time", ClockTime(Time)},
            {"quitRequested", QuitRequested},
            {"steps", steps},
            {"states", States},
            {"screens", screens},
            {"clipsPlayed", ClipsPlayed},
            {"events", events},
            {"workingFolder", WorkingFolder},
            {"files", files},
            {"meetingRecord", MeetingRecordJson ? *MeetingRecordJson : nlohmann::ordered_json(MeetingRecord)},
            {"deviceJournal", Journal},
            {"log", Log}};
}

} // namespace OrvantoApp
