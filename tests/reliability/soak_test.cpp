// Soak: the default journey (hand-over, scanning, placement, a tap in the content, quit) run again
// and again in one process through the simulator, on one device folder. Resident memory, open
// file descriptors, threads and the files of the device folder must stay flat: after a warm-up
// the figures are taken, and at the end they may have grown by no more than small bounds.
// Long runs only (`make reliability`).

#include "app/simulator/scenario.h"
#include "app/simulator/simulator.h"
#include "tests/reliability/reliability_counts.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Figures {
    long ResidentKiB = 0;
    long Descriptors = 0;
    long Threads = 0;
    long Files = 0;
};

long CountEntries(const fs::path& folder, bool recursive) {
    long n = 0;
    std::error_code ec;
    if (recursive) {
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            ++n;
    } else {
        for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
    }
    return n;
}

Figures Measure(const fs::path& deviceRoot) {
    Figures f;
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    f.ResidentKiB = resident * (::sysconf(_SC_PAGESIZE) / 1024);
    f.Descriptors = CountEntries("/proc/self/fd", false);
    f.Threads = CountEntries("/proc/self/task", false);
    f.Files = CountEntries(deviceRoot, true);
    return f;
}

void Print(const char* when, int cycle, const Figures& f) {
    std::printf("soak %-8s cycle %5d: resident %7ld KiB, %3ld descriptors, %3ld threads, %4ld files\n", when, cycle,
                f.ResidentKiB, f.Descriptors, f.Threads, f.Files);
    std::fflush(stdout);
}

TEST(SoakTest, ManyJourneysInOneProcessKeepMemoryDescriptorsThreadsAndFilesFlat) {
    if (!Reliability::LongRun()) GTEST_SKIP() << "the soak runs with make reliability (ORVANTO_RELIABILITY=long)";
    const int cycles = 1000;
    const int warmUp = 20;
    const auto scenario =
        OrvantoApp::LoadScenario(std::string(ORVANTO_SOURCE_DIR) + "/resources/scenarios/default.scenario.json");
    TestSupport::TempFolder device("orvanto-soak");

    Figures base;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        {
            OrvantoApp::SimulatorOptions options;
            options.StreamingAssetsRoot = std::string(ORVANTO_BINARY_DIR) + "/streaming-assets";
            options.DeviceRoot = device.Path().string();
            OrvantoApp::Simulator simulator(options);
            const auto result = simulator.Run(scenario);
            ASSERT_TRUE(result.Passed) << "cycle " << cycle << ": " << result.Failure;
        }
        if (cycle == warmUp)
            Print("base", cycle, base = Measure(device.Path()));
        else if (cycle % 100 == 0)
            Print("", cycle, Measure(device.Path()));
    }
    const Figures end = Measure(device.Path());
    Print("end", cycles, end);
    // Room for allocator noise only: a leak of 9 KiB a cycle over the 980 measured ones fails.
    EXPECT_LE(end.ResidentKiB - base.ResidentKiB, 8 * 1024);
    EXPECT_LE(end.Descriptors, base.Descriptors);
    EXPECT_LE(end.Threads, base.Threads);
    EXPECT_EQ(end.Files, base.Files);
}

} // namespace
