#pragma once

// The suite's result as JUnit XML, the form CI servers read (Jenkins, GitLab, GitHub actions):
// one <testsuite> with one <testcase> per scenario and platform; a failed expectation is a
// <failure> whose message is the failing step, a run that could not be done an <error>; the run's
// summary is the case's <system-out>.

#include "app/suite/suite_runner.h"

#include <string>
#include <string_view>
#include <vector>

namespace OrvantoApp {

// Text as XML 1.0 character data or an attribute value: markup characters escaped, line breaks
// in attributes kept as references (&#10;, which a parser would otherwise turn into spaces), and
// what XML cannot hold at all (control characters, bytes that are not UTF-8) replaced by U+FFFD.
std::string EscapeXml(std::string_view text, bool attribute = true);

std::string JUnitXml(const std::vector<SuiteCaseResult>& results, const std::string& suiteName, double seconds,
                     const std::string& timestamp);

} // namespace OrvantoApp
