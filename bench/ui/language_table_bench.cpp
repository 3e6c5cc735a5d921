// Loading a language table of 10,000 keys, against its peer in the same run: reading the same
// file and splitting every line at its semicolons without building the map. The goal is to stay
// within three times the peer.
#include "storage/file_handler.h"

#include "platform/async/run_until_complete.h"
#include "platform/log/log.h"
#include "storage/record_files.h"
#include "storage/text_files.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int k_Keys = 10'000;

// A table shaped like the packaged one: short keys, English and Czech texts with diacritics.
const std::string& TableFile() {
    static const std::string path = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "orvanto-bench-XXXXXX").string();
        if (!mkdtemp(folder.data())) std::abort();
        const std::string file = folder + "/languages_ovtar_v1.csv";
        std::ofstream out(file, std::ios::binary);
        out << "Key;English;Czech\n";
        for (int i = 0; i < k_Keys; ++i)
            out << fmt::format(
                "label_{};Move your device slowly to scan the floor {};Pomalu pohybujte zařízením a naskenujte podlahu {}\n", i,
                i, i);
        return file;
    }();
    return path;
}

void ReadAndSplit(benchmark::State& state) {
    const std::string& file = TableFile();
    for (auto _ : state) {
        const std::string text = TextFiles::DecodeToUtf8(RecordFiles::ReadAll(file, RecordFiles::k_LanguageTableCap));
        std::size_t fields = 0;
        TextFiles::ForEachLine(text, [&](std::string_view line) { fields += TextFiles::SplitFields(line).size(); });
        benchmark::DoNotOptimize(fields);
    }
    state.SetItemsProcessed(state.iterations() * k_Keys);
}

// The worker's part of LoadLanguageFromFile: read, decode, split, build the map.
void LoadTable(benchmark::State& state) {
    const std::string& file = TableFile();
    for (auto _ : state) {
        auto table = TextFiles::ParseLanguageTable(
            TextFiles::DecodeToUtf8(RecordFiles::ReadAll(file, RecordFiles::k_LanguageTableCap)), 2, file);
        benchmark::DoNotOptimize(table);
    }
    state.SetItemsProcessed(state.iterations() * k_Keys);
}

// The whole asynchronous operation as the controller awaits it (worker hop included).
void LoadLanguageFromFile(benchmark::State& state) {
    const std::string& file = TableFile();
    Platform::Log::SetConsoleEnabled(false);
    for (auto _ : state) {
        auto table = Platform::RunUntilComplete(FileHandler::LoadLanguageFromFile(file, 2));
        benchmark::DoNotOptimize(table);
    }
    Platform::Log::SetConsoleEnabled(true);
    state.SetItemsProcessed(state.iterations() * k_Keys);
}

BENCHMARK(ReadAndSplit)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadTable)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadLanguageFromFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
