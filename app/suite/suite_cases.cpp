#include "app/suite/suite_cases.h"

#include "app/simulator/scenario.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <set>
#include <system_error>

namespace OrvantoApp {

namespace fs = std::filesystem;

namespace {

constexpr const char* k_AllPlatforms[] = {"android", "ios", "editor"};

std::string Displayed(const std::string& file) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(file, ec);
    const fs::path here = fs::current_path(ec);
    if (ec) return file;
    const fs::path relative = absolute.lexically_normal().lexically_relative(here);
    if (relative.empty() || *relative.begin() == "..") return file;
    return relative.string();
}

} // namespace

std::string SuiteCase::Name() const { return Display + (Platform.empty() ? "" : " [" + Platform + "]"); }

std::vector<std::string> FindScenarioFiles(const std::vector<std::string>& paths) {
    std::set<std::string> seen;
    std::vector<std::string> files;
    auto add = [&](const fs::path& file) {
        std::error_code ec;
        const std::string key = fs::weakly_canonical(file, ec).string();
        if (seen.insert(ec ? file.string() : key).second) files.push_back(file.string());
    };
    for (const std::string& path : paths) {
        std::error_code ec;
        const fs::file_status status = fs::status(path, ec);
        if (ec || !fs::exists(status)) throw SuiteError(path + ": no such file or folder");
        if (!fs::is_directory(status)) {
            add(path);
            continue;
        }
        std::vector<fs::path> found;
        for (fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string name = it->path().filename().string();
            std::error_code fileEc;
            if (name.size() > std::string_view(k_ScenarioSuffix).size() && name.ends_with(k_ScenarioSuffix) &&
                it->is_regular_file(fileEc))
                found.push_back(it->path());
        }
        if (ec) throw SuiteError(path + ": cannot be searched: " + ec.message());
        std::sort(found.begin(), found.end());
        for (const fs::path& file : found) add(file);
    }
    if (files.empty()) {
        std::string list;
        for (const std::string& path : paths) list += (list.empty() ? "" : ", ") + path;
        throw SuiteError("no *" + std::string(k_ScenarioSuffix) + " files under " + list);
    }
    // Folders' files are sorted within each folder; the whole suite is sorted once more, so that
    // the order (and with it every shard) does not depend on how the paths were written.
    std::stable_sort(files.begin(), files.end(),
                     [](const std::string& a, const std::string& b) { return Displayed(a) < Displayed(b); });
    return files;
}

std::vector<SuiteCase> ExpandCases(const std::vector<std::string>& files) {
    std::vector<SuiteCase> cases;
    for (const std::string& file : files) {
        SuiteCase base;
        base.File = file;
        base.Display = Displayed(file);
        std::vector<std::string> platforms;
        try {
            const Scenario scenario = LoadScenario(file);
            platforms = scenario.Platforms;
            if (platforms.empty()) platforms.assign(std::begin(k_AllPlatforms), std::end(k_AllPlatforms));
            // The order of the platforms in the suite is fixed, whatever order the file names them in.
            std::vector<std::string> ordered;
            for (const char* p : k_AllPlatforms)
                if (std::find(platforms.begin(), platforms.end(), p) != platforms.end()) ordered.emplace_back(p);
            platforms = ordered;
        } catch (const ScenarioError& e) {
            base.Problem = e.what();
        }
        if (!base.Problem.empty()) {
            base.Index = cases.size();
            cases.push_back(base);
            continue;
        }
        for (const std::string& platform : platforms) {
            SuiteCase c = base;
            c.Platform = platform;
            c.Index = cases.size();
            cases.push_back(std::move(c));
        }
    }
    return cases;
}

std::optional<Shard> ParseShard(const std::string& text, std::string& error) {
    // Digits only on both sides: "+1/2", " 1/2" or "1/2x" are mistakes, not slices.
    auto number = [](std::string_view digits) -> std::optional<int> {
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        int value = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return value;
    };
    const auto slash = text.find('/');
    const auto k = slash == std::string::npos ? std::nullopt : number(std::string_view(text).substr(0, slash));
    const auto n = slash == std::string::npos ? std::nullopt : number(std::string_view(text).substr(slash + 1));
    if (!k || !n) {
        error = "--shard " + text + ": expected K/N with whole numbers, e.g. 2/4 (the second of four slices)";
        return std::nullopt;
    }
    if (*n < 1 || *k < 1 || *k > *n) {
        error = "--shard " + text + ": K must be from 1 to N, and N at least 1";
        return std::nullopt;
    }
    return Shard{*k, *n};
}

std::vector<SuiteCase> SelectShard(const std::vector<SuiteCase>& cases, Shard shard) {
    std::vector<SuiteCase> slice;
    for (std::size_t i = static_cast<std::size_t>(shard.Index - 1); i < cases.size(); i += static_cast<std::size_t>(shard.Count))
        slice.push_back(cases[i]);
    return slice;
}

} // namespace OrvantoApp
