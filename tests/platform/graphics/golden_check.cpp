/*
 * Holds a picture against the PNG of the same name, or writes that PNG when the environment
 * variable is exactly "1". Update mode returns before any comparison, so it reports no difference.
 * A missing reference ends only this function, since ASSERT returns from where it stands and the
 * calling test goes on.
 */
#include "tests/platform/graphics/golden_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace TestSupport {

namespace fs = std::filesystem;
using namespace Platform::Graphics;

void CheckGolden(const Image& actual, const std::string& golden) {
    const fs::path goldens = fs::path(ORVANTO_SOURCE_DIR) / "tests/platform/graphics/goldens";
    const fs::path failures = fs::path(ORVANTO_BINARY_DIR) / "golden-failures";
    const fs::path reference = goldens / (golden + ".png");
    if (const char* update = std::getenv("ORVANTO_UPDATE_GOLDENS"); update && std::string(update) == "1") {
        fs::create_directories(goldens);
        WritePng(actual, reference);
        return;
    }
    ASSERT_TRUE(fs::exists(reference)) << reference << " is missing: run make update-goldens";
    const ImageComparison result = CompareImages(actual, LoadPicture(reference), {12, 0.003});
    // The pictures are written before the expectation below, whose message points to the diff.
    if (!result.Passed) {
        fs::create_directories(failures);
        WritePng(actual, failures / (golden + ".actual.png"));
        WritePng(result.Diff, failures / (golden + ".diff.png"));
    }
    EXPECT_TRUE(result.Passed) << golden << ": " << result.Describe() << "; see " << (failures / (golden + ".diff.png")).string();
}

} // namespace TestSupport
