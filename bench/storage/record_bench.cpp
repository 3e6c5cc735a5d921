// Encode and decode of both record files: through the record classes' entry points (the fast
// path), and through the general object graph and the full reader and writer. The main app's
// serializer (mono's BinaryFormatter, through the interop peer) is timed on the same records by
// scripts/run-benchmarks, which sets the two side by side in its goal table.

#include "content/asset_bundle_info.h"
#include "storage/meeting_info.h"
#include "storage/nrbf/nrbf_reader.h"
#include "storage/nrbf/nrbf_writer.h"

#include <benchmark/benchmark.h>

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
        auto bytes = record.Encode();
        benchmark::DoNotOptimize(bytes.data());
    }
}

template <typename R>
void Decode(benchmark::State& state, R record) {
    auto bytes = record.Encode();
    for (auto _ : state) {
        auto back = R::Decode(bytes);
        benchmark::DoNotOptimize(&back);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

template <typename R>
void EncodeFull(benchmark::State& state, R record) {
    for (auto _ : state) {
        auto bytes = Nrbf::Write(record.ToNrbf());
        benchmark::DoNotOptimize(bytes.data());
    }
}

template <typename R>
void DecodeFull(benchmark::State& state, R record) {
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
BENCHMARK_CAPTURE(EncodeFull, info, Info());
BENCHMARK_CAPTURE(DecodeFull, info, Info());
BENCHMARK_CAPTURE(EncodeFull, meeting, Meeting());
BENCHMARK_CAPTURE(DecodeFull, meeting, Meeting());

} // namespace

BENCHMARK_MAIN();
