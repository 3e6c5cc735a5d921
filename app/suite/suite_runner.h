#pragma once

// Runs suite cases, each as its own `orvanto-viewer run` process on its own device root, up to
// `Jobs` at a time. A process per case keeps each run's process-wide device, clocks and buses to
// itself, and a crash or a hang to one case.

#include "app/suite/suite_cases.h"

#include <functional>
#include <string>
#include <vector>

namespace OrvantoApp {

struct SuiteCaseResult {
    enum class Outcome { Passed, Failed, Error, TimedOut, Interrupted };

    SuiteCase Case;
    Outcome Result = Outcome::Error;
    int ExitStatus = -1; // -1: ended by a signal, or never started
    double Seconds = 0.0;
    // One line: what failed ("step 4 (expectState): state is X, expected Y"); empty when passed.
    std::string Message;
    std::string Summary; // the run's summary text
    std::string Output;  // everything the run printed on standard output
    std::string Errors;  // and on standard error
    std::string Report;  // the report file's name in the report folder; empty without one

    bool Passed() const { return Result == Outcome::Passed; }
    static const char* Name(Outcome outcome); // "passed", "FAILED", "ERROR", "TIMEOUT", "interrupted"
};

struct SuiteRunOptions {
    std::string Program; // the orvanto-viewer program to start
    int Jobs = 1;
    double TimeoutSeconds = 600.0;
    // Each run writes its HTML report here as Case report names it; empty: no reports.
    std::string ReportFolder;
    float SnapshotScale = 0.3f; // the size of the reports' pictures against the device's screen
    // Called after each case ends (from the calling thread), with the cases still running.
    std::function<void(const SuiteCaseResult& done, std::size_t finished, const std::vector<const SuiteCase*>& running)> Progress;
    // Asked between polls; true stops the suite: running cases are ended and reported interrupted.
    std::function<bool()> Interrupted;
};

// The report file name of a case: "003-image-android.html" (unique by the case's index).
std::string CaseReportName(const SuiteCase& c);

// Runs every case; results in the order of `cases`. Throws SuiteError when no temporary folder
// can be made.
std::vector<SuiteCaseResult> RunSuite(const std::vector<SuiteCase>& cases, const SuiteRunOptions& options);

} // namespace OrvantoApp
