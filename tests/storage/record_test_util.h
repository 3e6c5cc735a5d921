/*
 * Spells out expected record files as byte vectors and moves such vectors to and from disk. Each
 * call on the builder appends at the end and returns the builder, so the order of calls is the
 * order of bytes in the file. The header and library come first, a class description follows, and
 * then the member values in the order described. Nothing checks the result: ids, counts and type
 * codes must be kept consistent by hand, which also lets tests build broken files.
 */
#pragma once

// Helpers for the record-file tests: a byte builder that spells streams out field by field as the
// format tables do (independent of the writer under test), the fixed parts of both record files,
// and a scratch folder.

#include "tests/support/temp_folder.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <stdlib.h>

namespace RecordTest {

using ByteVector = std::vector<std::uint8_t>;

// The appenders return a reference to the builder, even to a temporary one. Copy v out within the
// same expression, as the tests do; a kept reference would dangle.
struct Bytes {
    ByteVector v;

    Bytes& U8(std::initializer_list<int> bytes) {
        for (int b : bytes) v.push_back(static_cast<std::uint8_t>(b));
        return *this;
    }
    // Copies the value's memory as it stands, so the bytes are little-endian on a little-endian
    // host: -3 as a 32-bit integer gives FD FF FF FF.
    template <typename T>
    Bytes& Le(T value) {
        std::uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        for (auto b : raw) v.push_back(b); // not insert: GCC 12 -O2 warns falsely (-Warray-bounds) on it
        return *this;
    }
    // The named wrappers fix the width; with Le itself the argument's type would decide how many
    // bytes are written.
    Bytes& I32(std::int32_t x) { return Le(x); }
    Bytes& I16(std::int16_t x) { return Le(x); }
    Bytes& U64(std::uint64_t x) { return Le(x); }
    Bytes& F32(float x) { return Le(x); }
    Bytes& Str(std::string_view s) {
        auto n = static_cast<std::uint32_t>(s.size());
        // The length goes out seven bits at a time, lowest first, with the high bit meaning that
        // more follows: 300 becomes AC 02. It counts bytes, not characters. The loop runs at least
        // once, so an empty string still writes its 00.
        do {
            std::uint8_t b = n & 0x7F;
            n >>= 7;
            if (n) b |= 0x80;
            v.push_back(b);
        } while (n);
        for (char c : s) v.push_back(static_cast<std::uint8_t>(c));
        return *this;
    }
    // Space-separated hex pairs, as the examples are written.
    Bytes& Hex(std::string_view text) {
        // Digits must come in pairs. Adding to i, instead of subtracting from the size, keeps the
        // test right for empty text.
        for (std::size_t i = 0; i + 1 < text.size();) {
            if (text[i] == ' ') {
                ++i;
                continue;
            }
            v.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
            i += 2;
        }
        return *this;
    }
    Bytes& Append(const ByteVector& other) {
        v.insert(v.end(), other.begin(), other.end());
        return *this;
    }
};

// Part of the exact bytes the fast path expects; with another version here, files still decode,
// but through the full reader.
inline constexpr std::string_view k_Library = "ViewerRecordLib, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

// Items 1 to 8 of both files: header and library record.
inline Bytes HeaderAndLibrary(std::string_view library = k_Library) {
    Bytes b;
    // The first id names the root object, so the class record must carry 1 as well. The library's
    // id 2 on the next line is what the class descriptions refer to.
    b.U8({0}).I32(1).I32(-1).I32(1).I32(0);
    b.U8({12}).I32(2).Str(library);
    return b;
}

// Items 9 to 18 of the info file: the class description of AssetBundleInfo.
inline Bytes AssetBundleInfoClass(Bytes b = HeaderAndLibrary()) {
    // Ends just before the first member value: the caller adds name, path, version and the end
    // byte.
    b.U8({5}).I32(1).Str("Orvanto.XR.AssetBundleInfo").I32(3);
    b.Str("AssetBundleName").Str("FilePath").Str("AssetVersion");
    b.U8({1, 1, 0}).U8({8}).I32(2);
    return b;
}

// The fields stand in the order in which the file stores them.
struct Location {
    float Longitude, Latitude, HorizontalAccuracy, VerticalAccuracy;
};

// The whole meeting file, item by item (46 items with a location, 36 + 1 without).
inline ByteVector MeetingFile(std::int64_t startTicks, std::int16_t startOffset, std::int64_t endTicks, std::int16_t endOffset,
                              std::optional<Location> location) {
    Bytes b = HeaderAndLibrary();                                   // 1-8
    b.U8({5}).I32(1).Str("Orvanto.XR.MeetingInfo").I32(3);          // 9-12
    b.Str("StartTime").Str("EndTime").Str("LocationInfo");          // 13-15
    b.U8({3, 3, 4});                                                // 16
    b.Str("System.DateTimeOffset").Str("System.DateTimeOffset");    // 17-18
    b.Str("Orvanto.XR.LocationInfoHelper").I32(2);                  // 19
    b.I32(2);                                                       // 20
    b.U8({4}).I32(-3).Str("System.DateTimeOffset").I32(2);          // 21-24
    b.Str("DateTime").Str("OffsetMinutes").U8({0, 0}).U8({13, 7});  // 25-28
    b.U64(static_cast<std::uint64_t>(startTicks)).I16(startOffset); // 29-30
    // The second time refers to the description under id -3 instead of repeating it, so only its
    // own id -4 and the values follow.
    b.U8({1}).I32(-4).I32(-3);                                      // 31-33
    b.U64(static_cast<std::uint64_t>(endTicks)).I16(endOffset);     // 34-35
    if (location) {
        // The root holds only a reference; the object comes after it, and both must use id 5.
        b.U8({9}).I32(5);                                                                     // 36
        b.U8({5}).I32(5).Str("Orvanto.XR.LocationInfoHelper").I32(4);                         // 37-40
        b.Str("Longitude").Str("Latitude").Str("HorizontalAccuracy").Str("VerticalAccuracy"); // 41
        b.U8({0, 0, 0, 0}).U8({11, 11, 11, 11}).I32(2);                                       // 42-44
        b.F32(location->Longitude).F32(location->Latitude);                                   // 45
        b.F32(location->HorizontalAccuracy).F32(location->VerticalAccuracy);
    } else {
        b.U8({10}); // 36
    }
    b.U8({11}); // 46
    return b.v;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
inline ByteVector ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return ByteVector(std::istreambuf_iterator<char>(in), {});
}

// Replaces the old content entirely, so no tail of a longer file remains. The folder must already
// exist.
inline void WriteFile(const std::filesystem::path& path, const ByteVector& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

using ScratchFolder = TestSupport::TempFolder;

} // namespace RecordTest
