// record-seeds DIR: writes the seed corpus of the record reader's fuzz target, valid record files
// of both kinds made by the project's own writers (so no binary is kept in the sources): the
// shapes the byte examples of the record tests cover, and a shorter save over a longer one.

#include "storage/info_file_record.h"
#include "storage/meeting_info.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace Orvanto::XR;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: record-seeds DIR\n");
        return 2;
    }
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds;
    auto info = [&](const char* name, InfoFileRecord record) { seeds.emplace_back(name, record.Encode()); };
    info("info", {"abc", "/d/abc", 2});
    info("info-absent-name", {nullptr, "/d/abc", 2});
    info("info-absent-both", {nullptr, nullptr, -1});
    InfoFileRecord shared{"same", nullptr, -7};
    shared.FilePath = shared.AssetBundleName;
    info("info-shared", shared);
    info("info-empty-strings", {"", "", 0});
    info("info-long", {"P\xC5\x99"
                       "edn\xC3\xA1\xC5\xA1ka",
                       std::string(300, 'p'), 2147483647});

    const std::int64_t start = Platform::WallClock::TicksFromUtc(2020, 1, 1, 11, 0);
    MeetingInfo started({start, 60}, {start, 60});
    MeetingInfo ended({start, 60}, {start + 90LL * 60 * 10'000'000, 60});
    ended.LocationInfo = LocationInfoHelper(1, 2, 3, 4);
    seeds.emplace_back("meeting-start", started.Encode());
    seeds.emplace_back("meeting-end", ended.Encode());
    auto over = started.Encode();
    auto old = ended.Encode();
    over.insert(over.end(), old.begin() + static_cast<long>(over.size()), old.end());
    seeds.emplace_back("meeting-start-over-end", over);

    for (const auto& [name, bytes] : seeds) {
        std::string path = std::string(argv[1]) + "/" + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "record-seeds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
