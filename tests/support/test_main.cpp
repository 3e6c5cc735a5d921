// The main of every test program. A program holds the tests of a whole folder; each CTest entry
// runs the tests of its own file(s) in a process of its own:
//   program --orvanto_test_file=tests/app/simulator_test.cpp [gtest flags]
// A --gtest_filter (or GTEST_FILTER) given as well narrows the selection further. Without the
// option the program runs all of its tests, as any GoogleTest program.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kFileOption = "--orvanto_test_file=";

// GoogleTest's wildcards: '*' any run of characters, '?' any one character.
bool MatchesPattern(std::string_view name, std::string_view pattern) {
    size_t n = 0, p = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool MatchesAny(std::string_view name, std::string_view patterns) {
    while (true) {
        const size_t colon = patterns.find(':');
        if (MatchesPattern(name, patterns.substr(0, colon))) return true;
        if (colon == std::string_view::npos) return false;
        patterns.remove_prefix(colon + 1);
    }
}

// A GoogleTest filter: "positive patterns[-negative patterns]".
bool MatchesFilter(std::string_view name, std::string_view filter) {
    const size_t dash = filter.find('-');
    const std::string_view positive = filter.substr(0, dash);
    if (!(positive.empty() ? true : MatchesAny(name, positive))) return false;
    return dash == std::string_view::npos || !MatchesAny(name, filter.substr(dash + 1));
}

// The compiler may name a source by its absolute path or by one relative to the build folder.
bool IsFile(std::string_view path, std::string_view file) {
    if (path.size() < file.size() || path.substr(path.size() - file.size()) != file) return false;
    return path.size() == file.size() || path[path.size() - file.size() - 1] == '/';
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with(kFileOption))
            files.emplace_back(arg.substr(kFileOption.size()));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    ::testing::InitGoogleMock(&argc, argv);

    if (!files.empty()) {
        const std::string filter = GTEST_FLAG_GET(filter);
        std::string selected;
        size_t in_files = 0;
        const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
        for (int s = 0; s < unit.total_test_suite_count(); ++s) {
            const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
            for (int t = 0; t < suite.total_test_count(); ++t) {
                const ::testing::TestInfo& info = *suite.GetTestInfo(t);
                bool ours = false;
                for (const std::string& file : files) ours = ours || IsFile(info.file(), file);
                if (!ours) continue;
                ++in_files;
                const std::string name = std::string(info.test_suite_name()) + "." + info.name();
                if (MatchesFilter(name, filter)) selected += (selected.empty() ? "" : ":") + name;
            }
        }
        if (in_files == 0) {
            std::fprintf(stderr, "%s: no tests of %s in this program\n", argv[0], files.front().c_str());
            return 1;
        }
        // An empty filter would mean every test; a name no test has selects none.
        GTEST_FLAG_SET(filter, selected.empty() ? std::string("-*") : selected);
    }
    return RUN_ALL_TESTS();
}
