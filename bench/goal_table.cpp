// orvanto-bench-goals GOALS RESULTS_DIR OUT_JSON: the table of every performance goal, from the
// JSON that the benchmark programs wrote into RESULTS_DIR (one PROGRAM.json each, Google
// Benchmark's format). Prints ours, the baseline of the same run, the ratio, the goal and whether
// it is met, and writes the same rows to OUT_JSON so that two runs can be compared.
// Exit status: 0 when every goal is met, 3 when one is not or lacks a measurement, 2 on bad input.

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// The trailing set also holds \r, so a goal line that ends in \r\n reads the same as one that ends
// in \n.
std::string Trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t");
    auto e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// An empty part in the middle is kept, but a separator at the very end adds none: "a||b" gives
// three parts and "a|b|" gives two. Two spaces inside a rule therefore make an extra empty part,
// and main rejects that line.
std::vector<std::string> Split(const std::string& line, char sep) {
    std::vector<std::string> parts;
    std::stringstream in(line);
    for (std::string part; std::getline(in, part, sep);) parts.push_back(Trim(part));
    return parts;
}

// An unknown unit gives NAN, which callers must test with std::isnan, since comparing it with
// itself is false.
double UnitNs(const std::string& unit) {
    if (unit == "ns") return 1;
    if (unit == "us") return 1e3;
    if (unit == "ms") return 1e6;
    if (unit == "s") return 1e9;
    return NAN;
}

// Every program's results, by program name.
std::map<std::string, json> LoadResults(const std::filesystem::path& folder) {
    std::map<std::string, json> results;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path());
        try {
            // The key is the file name without .json, the same word that stands before the colon
            // in a goal's measurement.
            results[entry.path().stem().string()] = json::parse(in);
        } catch (const json::exception& e) {
            // A broken file does not end the run: goals that need it find no program, show as NOT
            // MEASURED and lead to exit status 3.
            std::cerr << "orvanto-bench-goals: " << entry.path().string() << " is not valid JSON: " << e.what() << "\n";
        }
    }
    return results;
}

// A measurement in ns: PROGRAM:BENCHMARK (real time per iteration) or PROGRAM:BENCHMARK#COUNTER
// (a counter in seconds per item). The median of repetitions when there are some.
// With `count`, a counter is read as it is (a number of things, not a time).
std::optional<double> Measure(const std::map<std::string, json>& results, const std::string& spec, bool count = false) {
    // Only the first colon separates, because a benchmark name may hold more of them:
    // "snap:DefaultRun/1/iterations:1#per_frame" gives program "snap", benchmark
    // "DefaultRun/1/iterations:1" and counter "per_frame".
    auto colon = spec.find(':');
    if (colon == std::string::npos) return std::nullopt;
    auto program = results.find(spec.substr(0, colon));
    if (program == results.end() || !program->second.contains("benchmarks")) return std::nullopt;
    std::string name = spec.substr(colon + 1), counter;
    if (auto hash = name.find('#'); hash != std::string::npos) {
        counter = name.substr(hash + 1);
        name = name.substr(0, hash);
    }
    const json* chosen = nullptr;
    for (const auto& run : program->second["benchmarks"]) {
        // Repetitions and their aggregates share run_name, while an aggregate's name carries a
        // suffix such as _median. The loop runs to the end because a median replaces an iteration
        // chosen earlier; without one the first iteration stays. Mean and deviation rows match
        // neither branch.
        if (run.value("run_name", run.value("name", "")) != name) continue;
        if (run.value("aggregate_name", "") == "median")
            chosen = &run;
        else if (!chosen && run.value("run_type", "iteration") == "iteration")
            chosen = &run;
    }
    if (!chosen) return std::nullopt;
    if (!counter.empty()) {
        if (!chosen->contains(counter)) return std::nullopt;
        // An inverted rate counter is in seconds per item, so 2.5e-8 becomes 25 ns.
        return (*chosen)[counter].get<double>() * (count ? 1.0 : 1e9);
    }
    // real_time is in the run's own unit: 16 with "ms" becomes 1.6e7 ns. An unknown unit counts as
    // no measurement.
    double unit = UnitNs(chosen->value("time_unit", "ns"));
    if (!chosen->contains("real_time") || std::isnan(unit)) return std::nullopt;
    return (*chosen)["real_time"].get<double>() * unit;
}

// Three significant digits in the largest fitting unit up to ms: 1500 gives "1.5 us" and 1234567
// gives "1.23 ms".
std::string Time(double ns) {
    char buffer[32];
    if (ns >= 1e6)
        std::snprintf(buffer, sizeof buffer, "%.3g ms", ns / 1e6);
    else if (ns >= 1e3)
        std::snprintf(buffer, sizeof buffer, "%.3g us", ns / 1e3);
    else
        std::snprintf(buffer, sizeof buffer, "%.3g ns", ns);
    return buffer;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: orvanto-bench-goals GOALS RESULTS_DIR OUT_JSON\n";
        return 2;
    }
    std::ifstream goals(argv[1]);
    if (!goals) {
        std::cerr << "orvanto-bench-goals: cannot read " << argv[1] << "\n";
        return 2;
    }
    std::error_code error;
    // The overload with an error code returns false for a path that cannot be examined, where the
    // other would throw.
    if (!std::filesystem::is_directory(argv[2], error)) {
        std::cerr << "orvanto-bench-goals: no results folder " << argv[2] << "\n";
        return 2;
    }
    const auto results = LoadResults(argv[2]);

    json rows = json::array();
    bool allMet = true;
    int lineNumber = 0;
    std::printf("\n%-44s %12s %12s %14s %-16s %s\n", "goal", "ours", "baseline", "ratio", "goal", "met");
    for (std::string line; std::getline(goals, line);) {
        // Counted before blank lines and # comments are skipped, so the number in an error message
        // is the line's place in the file.
        ++lineNumber;
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        auto fields = Split(line, '|');
        // The fields are goal, ours, baseline and rule. With any other number of fields the rule
        // stays empty, so the size tests below fail before fields[1] or fields[2] is read.
        auto rule = fields.size() == 4 ? Split(fields[3], ' ') : std::vector<std::string>{};
        double limit = NAN;
        if (rule.size() >= 2) limit = std::strtod(rule[1].c_str(), nullptr);
        // "at-most N" without a unit: a count read from a counter, which may be held to zero.
        const bool countRule =
            rule.size() == 2 && rule[0] == "at-most" && fields[2] == "-" && fields[1].find('#') != std::string::npos;
        // "faster" and "within" compare with a baseline and so need one; "at-most" with a unit is
        // an absolute time and may have "-" there.
        bool ruleOk = (rule.size() == 2 && (rule[0] == "faster" || rule[0] == "within") && fields[2] != "-") ||
                      (rule.size() == 3 && rule[0] == "at-most" && !std::isnan(UnitNs(rule[2]))) || countRule;
        // strtod gives 0 for a word, so "faster ten" stops here. The first bad line ends the run
        // before OUT_JSON is opened, which leaves an earlier table untouched.
        if (!ruleOk || !(countRule ? limit >= 0 : limit > 0)) {
            std::cerr << "orvanto-bench-goals: " << argv[1] << ":" << lineNumber << ": not a goal line: " << line << "\n";
            return 2;
        }
        auto ours = Measure(results, fields[1], countRule);
        std::optional<double> baseline;
        if (fields[2] != "-") baseline = Measure(results, fields[2]);

        json row{{"goal", fields[0]}, {"ours", fields[1]}, {"baseline", fields[2]}, {"rule", fields[3]}};
        std::string ratioText = "-", goalText, metText;
        bool met = false;
        if (countRule) {
            goalText = "<= " + rule[1];
            if (ours) met = *ours <= limit;
        } else if (rule[0] == "at-most") {
            goalText = "<= " + rule[1] + " " + rule[2];
            if (ours) met = *ours <= limit * UnitNs(rule[2]);
        } else if (ours && baseline && *ours > 0) {
            char buffer[32];
            // Each ratio is turned to suit its rule. Ours 50 ns against 500 ns is 10, which meets
            // "faster 10"; ours 55 ns against 50 ns is 1.1, which meets "within 1.2".
            double ratio = rule[0] == "faster" ? *baseline / *ours : *ours / *baseline;
            std::snprintf(buffer, sizeof buffer, rule[0] == "faster" ? "%.1fx faster" : "%.2fx", ratio);
            ratioText = buffer;
            row["ratio"] = ratio;
            met = rule[0] == "faster" ? ratio >= limit : ratio <= limit;
            goalText = rule[0] == "faster" ? ">= " + rule[1] + "x faster" : "<= " + rule[1] + "x";
        } else {
            goalText = rule[0] == "faster" ? ">= " + rule[1] + "x faster" : "<= " + rule[1] + "x";
        }
        // A baseline given with "at-most" is shown but not required, as the limit alone decides.
        bool measured = ours && (rule[0] == "at-most" || baseline);
        metText = !measured ? "NOT MEASURED" : met ? "yes" : "NO";
        // Counts and times go under different keys, so a reader of OUT_JSON cannot take one for
        // the other.
        if (ours) row[countRule ? "ours_count" : "ours_ns"] = *ours;
        if (baseline) row["baseline_ns"] = *baseline;
        row["met"] = measured && met;
        row["measured"] = measured;
        rows.push_back(row);
        // A miss is remembered without leaving the loop, so the remaining goals still get their
        // rows.
        allMet &= measured && met;
        char countText[32];
        if (ours && countRule) std::snprintf(countText, sizeof countText, "%.3g", *ours);
        // The strings that Time returns are temporaries that live until the end of this whole
        // statement, so their c_str() pointers hold for the call.
        std::printf("%-44s %12s %12s %14s %-16s %s\n", fields[0].c_str(),
                    ours ? (countRule ? countText : Time(*ours).c_str()) : "-", baseline ? Time(*baseline).c_str() : "-",
                    ratioText.c_str(), goalText.c_str(), metText.c_str());
    }
    std::ofstream out(argv[3], std::ios::trunc);
    out << json{{"goals", rows}}.dump(2) << "\n";
    // A stream that could not be opened only sets its state, so it is tested here; this gives 2
    // even when every goal is met.
    if (!out) {
        std::cerr << "orvanto-bench-goals: cannot write " << argv[3] << "\n";
        return 2;
    }
    std::printf("(written to %s)\n", argv[3]);
    return allMet ? 0 : 3;
}
