// libFuzzer target of the language table: any bytes decode to valid UTF-8 and either are refused
// with a LanguageTableError or give a table whose keys and texts are valid UTF-8 too, for each
// column the viewer reads (English 1, Czech 2) and one it has not got.

#include "storage/text_files.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

bool ValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
        i += n;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text = TextFiles::DecodeToUtf8(std::vector<std::uint8_t>(data, data + size));
    if (!ValidUtf8(text)) __builtin_trap();
    for (int languageID : {1, 2, 3}) {
        try {
            LanguageTable table = TextFiles::ParseLanguageTable(text, languageID, "fuzz.csv");
            for (const auto& [key, value] : table)
                if (!ValidUtf8(key) || !ValidUtf8(value)) __builtin_trap();
        } catch (const LanguageTableError&) {}
    }
    return 0;
}
