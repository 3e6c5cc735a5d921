// The expectations of a scenario: what must hold when the step comes.
#include "app/simulator/simulator_state.h"

#include "app/simulator/touch_steps.h"
#include "app/simulator/ui_steps.h"
#include "app/simulator/viewer_events.h"

#include <filesystem>
#include <vector>

namespace OrvantoApp {

namespace fs = std::filesystem;

// Sets the range of events that ExpectEvent searches, from WindowStart up to but not including
// WindowEnd. If the last group ended at 5 and three events followed, the range becomes 5 to 8. A
// further expectation in the same group keeps the start at 5 and only extends the end.
void Simulator::State::BeginExpectation() {
    // Must run before WindowEnd is updated, or the start would land on the new end and the range
    // would be empty.
    if (!InExpectations) WindowStart = WindowEnd;
    InExpectations = true;
    WindowEnd = Result.Events.size();
}

void Simulator::State::Check(const Steps::ExpectState& step) {
    Require(CurrentState() == step.State, "state is " + CurrentState() + ", expected " + step.State);
}

void Simulator::State::Check(const Steps::ExpectScreen& step) {
    // Going through the full name and back brings the scenario's spelling to the short form that
    // LastScreen is compared in.
    const std::string want = ViewerEvents::ShortName(ViewerEvents::FullName(step.Screen));
    Require(LastScreen == want, "the screen shown last is " + (LastScreen.empty() ? "none" : LastScreen) + ", expected " + want);
}

void Simulator::State::Check(const Steps::ExpectActive& step) {
    // Null stands for inactive and for nonexistent alike, so expecting "not active" also passes
    // for a name that matches no object.
    const bool active = FindObject(step.Object) != nullptr;
    Require(active == step.Active, step.Object + (active ? " is active" : " is not active (or does not exist)") + ", expected " +
                                       (step.Active ? "active" + NearestObject(step.Object) : "not active"));
}

// String and Bool narrow the match only when the step gives them. A match is not used up, so two
// expectations can be met by the same event.
void Simulator::State::Check(const Steps::ExpectEvent& step) {
    const std::string want = ViewerEvents::FullName(step.Event);
    std::vector<std::string> seen;
    for (std::size_t i = WindowStart; i < WindowEnd; ++i) {
        const RunEvent& e = Result.Events[i];
        if (e.Name == want && (!step.String || e.String == *step.String) && (!step.Bool || e.Bool == *step.Bool)) return;
        // With the flag, true or false, when the expectation asks about it.
        if (e.Name == want)
            seen.push_back(step.Bool ? ViewerEvents::ShortName(e.Name) + (e.String.empty() ? "" : " '" + e.String + "'") +
                                           (e.Bool ? " true" : " false")
                                     : e.Describe());
    }
    std::string payload = step.String ? " '" + *step.String + "'" : "";
    if (step.Bool) payload += *step.Bool ? " true" : " false";
    std::string what = "no " + ViewerEvents::ShortName(want) + payload + " since the previous expectations";
    if (!seen.empty()) {
        what += " (raised as:";
        for (const auto& s : seen) what += " " + s + ";";
        // Overwrites the last semicolon, so "A true; A false;" ends as "A true; A false)".
        what.back() = ')';
    }
    throw StepFailure{what};
}

void Simulator::State::Check(const Steps::ExpectFile& step) {
    const fs::path file = fs::path(Result.WorkingFolder) / step.File;
    // A file the viewer writes in the background is there once its work is done.
    Drain(std::chrono::seconds(10));
    std::error_code ec;
    // With an error code exists does not throw, and a path that cannot be examined counts as
    // absent.
    const bool exists = fs::exists(file, ec);
    Require(exists == step.Exists,
            step.File + (step.Exists ? " is not" : " is") + " in the working folder " + Result.WorkingFolder);
}

void Simulator::State::Check(const Steps::ExpectLog& step) {
    // The event window plays no part here, unlike in ExpectEvent.
    const bool logged = Sink->Contains(step.Text);
    Require(logged == step.Logged,
            std::string(step.Logged ? "nothing logged contains" : "a message contains") + " \"" + step.Text + "\"");
}

void Simulator::State::Check(const Steps::ExpectText& step) {
    Platform::SceneObject* object = FindObject(step.Object);
    // Called even when the object is null, so the failure text comes from one place. An empty text
    // means the check passed.
    const std::string failure = UiSteps::CheckText(object, step.Object, step.Text);
    Require(failure.empty(), failure + (object ? "" : NearestObject(step.Object)));
}

void Simulator::State::Check(const Steps::ExpectTransform& step) {
    Platform::SceneObject* object = FindObject(step.Object);
    // The object is dereferenced next, so this has to end the check when it is null.
    Require(object, "no active object " + step.Object + NearestObject(step.Object));
    if (auto differs = CheckTransform(step, *object)) throw StepFailure{*differs};
}

void Simulator::State::Check(const Steps::ExpectJournal& step) {
    // RunDeviceStep reports by return value, while the checks here report by throwing StepFailure,
    // so its text is passed on as one.
    if (auto failed = RunDeviceStep(step, DeviceContext())) throw StepFailure{*failed};
}

void Simulator::State::Check(const Steps::ExpectRecord& step) {
    // The text may list several differing values, all carried by this single failure.
    if (auto failed = RunDeviceStep(step, DeviceContext())) throw StepFailure{*failed};
}

} // namespace OrvantoApp
