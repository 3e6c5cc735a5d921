#pragma once

// The cases of a suite: every "*.scenario.json" under the given paths, each on the platforms its
// file names (all three when it names none), in a fixed order, and the deterministic slices a CI
// matrix spreads them over.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace OrvantoApp {

inline constexpr const char* k_ScenarioSuffix = ".scenario.json";

struct SuiteCase {
    std::string File;      // the scenario file as found
    std::string Display;   // the same, relative to the current folder when it is below it
    std::string Platform;  // "android", "ios" or "editor"; empty for a file that cannot be read
    std::size_t Index = 0; // position in the whole suite, before slicing
    // Why the scenario cannot be run (a malformed file): the case fails without a run.
    std::string Problem;

    std::string Name() const; // "tests/e2e/image.scenario.json [android]"
};

// A path that cannot be searched; the message names it.
class SuiteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every scenario file under `paths` (a file is taken as it is, whatever its name; a folder is
// searched to any depth), sorted by path, each once. Throws SuiteError for a path that does not
// exist and when nothing is found.
std::vector<std::string> FindScenarioFiles(const std::vector<std::string>& paths);

// One case per scenario and platform, in file order and the platforms' order android, ios,
// editor. A file that cannot be read is one case carrying its problem.
std::vector<SuiteCase> ExpandCases(const std::vector<std::string>& files);

struct Shard {
    int Index = 1; // K, from 1
    int Count = 1; // N
};
// "K/N" with 1 <= K <= N; nothing when it is not that, `error` then says why.
std::optional<Shard> ParseShard(const std::string& text, std::string& error);
// The cases of slice K of N: every N-th case, starting with case K-1, so that slices differ by at
// most one case and together hold each case once.
std::vector<SuiteCase> SelectShard(const std::vector<SuiteCase>& cases, Shard shard);

} // namespace OrvantoApp
