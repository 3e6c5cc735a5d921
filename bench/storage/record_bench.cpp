// Encode and decode of both record kinds, and in the same run the time the main app's serializer
// (mono's BinaryFormatter, driven through the interop peer) takes for the same records.

#include "content/asset_bundle_info.h"
#include "storage/meeting_info.h"
#include "storage/nrbf/nrbf_reader.h"
#include "storage/nrbf/nrbf_writer.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>

using namespace Orvanto::XR;

namespace {

// The same values as the peer's "bench" command.
AssetBundleInfo Info() { return AssetBundleInfo("/storage/emulated/0/Orvanto/presentation.bundle", "presentation", 12); }

MeetingInfo Meeting() {
    DateTimeOffset start{Platform::WallClock::TicksFromUtc(2024, 6, 3, 8, 0), 120};
    MeetingInfo m(start, {start.UtcTicks + 90LL * 60 * 10'000'000, 120});
    m.LocationInfo = LocationInfoHelper(14.42f, 50.08f, 5, 7);
    return m;
}

template <typename R>
void Encode(benchmark::State& state, R record) {
    for (auto _ : state) {
        auto bytes = Nrbf::Write(record.ToNrbf());
        benchmark::DoNotOptimize(bytes.data());
    }
}

template <typename R>
void Decode(benchmark::State& state, R record) {
    auto bytes = Nrbf::Write(record.ToNrbf());
    for (auto _ : state) {
        auto back = R::FromNrbf(*Nrbf::Read(bytes, RecordSchema()).Root);
        benchmark::DoNotOptimize(&back);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK_CAPTURE(Encode, info, Info());
BENCHMARK_CAPTURE(Decode, info, Info());
BENCHMARK_CAPTURE(Encode, meeting, Meeting());
BENCHMARK_CAPTURE(Decode, meeting, Meeting());

// Keeps the real time per iteration (ns) of each run, as the console shows it.
class CapturingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration)
                m_Ns[run.benchmark_name()] = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> m_Ns;
};

std::string Shell(const std::string& command, int& status) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) {
        status = -1;
        return out;
    }
    std::array<char, 4096> buffer{};
    while (auto n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) out.append(buffer.data(), n);
    status = ::pclose(pipe.release());
    return out;
}

void CompareWithMono(const std::map<std::string, double>& ours) {
    const std::string peer = ORVANTO_BINARY_DIR "/bench/storage/ViewerRecordLib.exe";
    int status = 0;
    auto built = Shell("mcs -nologo -out:'" + peer + "' '" ORVANTO_SOURCE_DIR "/tests/interop/record_peer.cs' 2>&1", status);
    if (status != 0) {
        std::printf("mono comparison skipped: mcs failed (install mono-mcs, mono-runtime): %s\n", built.c_str());
        return;
    }
    auto out = Shell("mono '" + peer + "' bench 20000 2>&1", status);
    if (status != 0) {
        std::printf("mono comparison skipped: %s\n", out.c_str());
        return;
    }
    std::printf("\nmono BinaryFormatter, same records (ns per operation, 20000 iterations):\n");
    std::printf("%-10s %-8s %12s %12s %10s\n", "record", "step", "ours", "mono", "mono/ours");
    std::istringstream lines(out);
    std::string kind, word1, word2;
    double encode = 0, decode = 0;
    while (lines >> kind >> word1 >> encode >> word2 >> decode) {
        for (auto [step, mono] : {std::pair{"encode", encode}, std::pair{"decode", decode}}) {
            auto key = std::string(step == std::string("encode") ? "Encode/" : "Decode/") + kind;
            auto it = ours.find(key);
            if (it == ours.end()) continue;
            std::printf("%-10s %-8s %12.0f %12.0f %9.1fx\n", kind.c_str(), step, it->second, mono, mono / it->second);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CapturingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    CompareWithMono(reporter.m_Ns);
    return 0;
}
