#pragma once

// The suite's index page (`orvanto-viewer test --report DIR`): one self-contained HTML table of
// every case with its result and a link to that run's own report beside it.

#include "app/suite/suite_runner.h"

#include <string>
#include <vector>

namespace OrvantoApp {

std::string SuiteIndexHtml(const std::vector<SuiteCaseResult>& results, const std::string& title, double seconds);

} // namespace OrvantoApp
