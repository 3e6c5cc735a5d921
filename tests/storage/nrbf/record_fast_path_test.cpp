// The fast path of each record class against the full reader and writer: the byte examples of
// both record files, inputs the fast path must leave to the full reader, and a corpus of mutations
// of valid files on which both paths must agree (the check the fuzz target runs).

#include "fuzz/storage/record_agreement.h"
#include "storage/info_file_record.h"
#include "storage/meeting_info.h"
#include "storage/nrbf/nrbf_reader.h"
#include "storage/nrbf/nrbf_utf8.h"
#include "storage/nrbf/nrbf_writer.h"
#include "tests/storage/record_test_util.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Orvanto::XR;
using RecordTest::AssetBundleInfoClass;
using RecordTest::Bytes;
using RecordTest::ByteVector;

namespace {

// The arguments follow the field order of the aggregate: name, path, version. A null string
// becomes a null record (0A) in the file, which is not the same as an empty one.
InfoFileRecord Info(RecordString name, RecordString path, std::int32_t version) {
    return {std::move(name), std::move(path), version};
}

// The path starts out null and then takes the name's own string, so the writer must emit a
// back-reference (09 03 00 00 00) instead of a second string record. Two strings that are merely
// equal are a different example below and get ids 3 and 4.
InfoFileRecord SharedPath() {
    auto info = Info("abc", nullptr, 2);
    info.FilePath = info.AssetBundleName; // the very same string object
    return info;
}

// One record and the exact file it must become; the tests use each pair in both directions, so a
// wrong byte here fails the encoder and the decoder alike.
struct InfoExample {
    const char* name;
    InfoFileRecord info;
    ByteVector bytes;
};

std::vector<InfoExample> InfoExamples() {
    // At 300 bytes the length no longer fits in seven bits, so its prefix takes two bytes, which
    // the short strings never exercise.
    const std::string longPath(300, 'p');
    // In these bytes 06 starts a new string with its id, 09 refers to an earlier id, 0A is null
    // and 0B ends the message. Ids 1 and 2 belong to the root object and the library, so the first
    // string written gets 3. A null uses up no id: with an absent name the path gets 3, not 4.
    return {
        {"name, path and version", Info("abc", "/d/abc", 2),
         AssetBundleInfoClass().Hex("06 03 00 00 00 03 61 62 63 06 04 00 00 00 06 2F 64 2F 61 62 63 02 00 00 00 0B").v},
        {"absent name", Info(nullptr, "/d/abc", 2),
         AssetBundleInfoClass().Hex("0A 06 03 00 00 00 06 2F 64 2F 61 62 63 02 00 00 00 0B").v},
        {"absent path", Info("abc", nullptr, 2), AssetBundleInfoClass().Hex("06 03 00 00 00 03 61 62 63 0A 02 00 00 00 0B").v},
        {"both absent", Info(nullptr, nullptr, -1), AssetBundleInfoClass().Hex("0A 0A FF FF FF FF 0B").v},
        {"path is the name's string object", SharedPath(),
         AssetBundleInfoClass().Hex("06 03 00 00 00 03 61 62 63 09 03 00 00 00 02 00 00 00 0B").v},
        {"equal but separate strings", Info("abc", "abc", -1),
         AssetBundleInfoClass().Hex("06 03 00 00 00 03 61 62 63 06 04 00 00 00 03 61 62 63 FF FF FF FF 0B").v},
        // .NET has one empty string: the second is a reference to the first.
        {"two separate empty strings", Info("", "", 0),
         AssetBundleInfoClass().Hex("06 03 00 00 00 00 09 03 00 00 00 00 00 00 00 0B").v},
        {"empty name, other path", Info("", "x", 1),
         AssetBundleInfoClass().Hex("06 03 00 00 00 00 06 04 00 00 00 01 78 01 00 00 00 0B").v},
        {"absent name, empty path", Info(nullptr, "", 1), AssetBundleInfoClass().Hex("0A 06 03 00 00 00 00 01 00 00 00 0B").v},
        {"non-ASCII name and a long path", Info("Přednáška ✓", longPath, std::numeric_limits<std::int32_t>::min()),
         AssetBundleInfoClass()
             .U8({6})
             .I32(3)
             .Str("Přednáška ✓")
             .U8({6})
             .I32(4)
             .Str(longPath)
             .I32(std::numeric_limits<std::int32_t>::min())
             .U8({11})
             .v},
    };
}

struct MeetingExample {
    const char* name;
    MeetingInfo info;
    ByteVector bytes;
};

std::vector<MeetingExample> MeetingExamples() {
    const auto t = Platform::WallClock::TicksFromUtc(2024, 6, 3, 8, 0);
    // Ticks are 100 ns, so 90 minutes are 90 * 60 * 10,000,000 = 54,000,000,000. That exceeds 32
    // bits, hence the LL on the first factor.
    MeetingInfo ended({t, 120}, {t + 90LL * 60 * 10'000'000, 120});
    ended.LocationInfo = LocationInfoHelper(14.42f, 50.08f, -1.5f, 1e30f);
    // The ticks count in UTC and the offset is added to get local time. The last tick therefore
    // goes with -840 minutes (-14 hours), which keeps the local time in range; a positive offset
    // would push it past the last tick.
    MeetingInfo edges({0, 0}, {DateTimeOffset::k_MaxTicks, -840});
    // A location of zeros is still a location and is written as an object, unlike an absent one,
    // which is a single null byte.
    edges.LocationInfo = LocationInfoHelper(0, 0, 0, 0);
    return {
        {"start only", MeetingInfo({t, 60}, {t, 60}), RecordTest::MeetingFile(t, 60, t, 60, std::nullopt)},
        {"ended with a location", ended,
         RecordTest::MeetingFile(t, 120, t + 90LL * 60 * 10'000'000, 120, RecordTest::Location{14.42f, 50.08f, -1.5f, 1e30f})},
        {"first and last tick, widest offset", edges,
         RecordTest::MeetingFile(0, 0, DateTimeOffset::k_MaxTicks, -840, RecordTest::Location{0, 0, 0, 0})},
    };
}

// The seeds of the mutation test. Both classes are included, so each decoder also meets mutated
// files of the other class.
std::vector<ByteVector> AllExamples() {
    std::vector<ByteVector> all;
    for (const auto& e : InfoExamples()) all.push_back(e.bytes);
    for (const auto& e : MeetingExamples()) all.push_back(e.bytes);
    return all;
}

TEST(RecordFastPath, InfoExamplesAreWrittenAndReadByBothPaths) {
    for (const auto& e : InfoExamples()) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.info.Encode(), e.bytes);
        EXPECT_EQ(Nrbf::Write(e.info.ToNrbf()), e.bytes);
        auto fast = InfoFileRecord::DecodeFast(e.bytes);
        // The assertion ends the test here on failure, because the lines below dereference the
        // optional.
        ASSERT_TRUE(fast.has_value());
        EXPECT_EQ(*fast, e.info);
        // Identity is checked apart from equality. Counting back from the end there are 1 byte of
        // message end, 4 of version and 4 of string id, so a path written as a reference has its
        // 09 tenth from the end. The two empty strings are also expected to come back as one
        // object.
        EXPECT_EQ(fast->FilePath.SameObject(fast->AssetBundleName), e.bytes[e.bytes.size() - 10] == 9);
        EXPECT_EQ(RecordAgreement::Check(e.bytes).Disagreement, "");
    }
}

TEST(RecordFastPath, MeetingExamplesAreWrittenAndReadByBothPaths) {
    for (const auto& e : MeetingExamples()) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.info.Encode(), e.bytes);
        EXPECT_EQ(Nrbf::Write(e.info.ToNrbf()), e.bytes);
        auto fast = MeetingInfo::DecodeFast(e.bytes);
        ASSERT_TRUE(fast.has_value());
        EXPECT_EQ(*fast, e.info);
        EXPECT_EQ(RecordAgreement::Check(e.bytes).Disagreement, "");
    }
}

// Streams the full reader decodes, or refuses, that are not the fast path's framing: Decode must
// give exactly the full reader's answer.
TEST(RecordFastPath, OtherFramingGoesToTheFullReader) {
    // A row with valid false must make Decode throw. Whatever the flag says, neither fast path may
    // accept the row.
    struct Case {
        const char* name;
        ByteVector bytes;
        bool valid; // the full reader decodes it as the record of its class
        bool meeting = false;
    };
    // The values follow the order in which the class description names the members: version 2,
    // null path, then the name "abc". A decoder that assumed the usual order would read the
    // version's bytes as a string record.
    Bytes reordered = RecordTest::HeaderAndLibrary();
    reordered.U8({5}).I32(1).Str("Orvanto.XR.AssetBundleInfo").I32(3).Str("AssetVersion").Str("FilePath").Str("AssetBundleName");
    reordered.U8({0, 1, 1}).U8({8}).I32(2).I32(2).U8({10}).U8({6}).I32(3).Str("abc").U8({11});
    // This version has as many characters as the usual one, so no length or position changes; only
    // the version digits tell the two files apart.
    Bytes otherVersion = AssetBundleInfoClass(
        RecordTest::HeaderAndLibrary("ViewerRecordLib, Version=1.2.3.4, Culture=neutral, PublicKeyToken=null"));
    otherVersion.Hex("0A 0A 02 00 00 00 0B");
    const auto t = Platform::WallClock::TicksFromUtc(2024, 6, 3, 8, 0);
    // Some rows sit just past a limit. Length 7F asks for 127 bytes where 7 remain; 900 minutes is
    // 15 hours, beyond the 14 that the examples reach; tick 0 with offset -60 gives a local time
    // before the first tick. Id 3 after a null name refers to nothing, since the null took no id.
    const Case cases[] = {
        {"members in another order", reordered.v, true},
        {"library of another version", otherVersion.v, true},
        {"string with another id", AssetBundleInfoClass().Hex("06 07 00 00 00 01 61 0A 02 00 00 00 0B").v, true},
        {"name that is not UTF-8", AssetBundleInfoClass().Hex("06 03 00 00 00 01 FF 0A 02 00 00 00 0B").v, false},
        {"length beyond the end", AssetBundleInfoClass().Hex("06 03 00 00 00 7F 61 0A 02 00 00 00 0B").v, false},
        {"path refers to the root object", AssetBundleInfoClass().Hex("0A 09 01 00 00 00 02 00 00 00 0B").v, false},
        {"path refers to an absent name", AssetBundleInfoClass().Hex("0A 09 03 00 00 00 02 00 00 00 0B").v, false},
        {"no message end", AssetBundleInfoClass().Hex("0A 0A 02 00 00 00").v, false},
        {"offset of 15 hours", RecordTest::MeetingFile(t, 900, t, 0, std::nullopt), false, true},
        {"end beyond year 9999", RecordTest::MeetingFile(t, 0, DateTimeOffset::k_MaxTicks + 1, 0, std::nullopt), false, true},
        {"local time before year 1", RecordTest::MeetingFile(0, -60, t, 0, std::nullopt), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(InfoFileRecord::DecodeFast(c.bytes).has_value());
        // Every input goes to both classes, so a file of one class must also be declined by the
        // other's fast path.
        EXPECT_FALSE(MeetingInfo::DecodeFast(c.bytes).has_value());
        EXPECT_EQ(RecordAgreement::Check(c.bytes).Disagreement, "");
        // Stays false if Decode throws. Only the two expected error types are caught; another
        // exception escapes and fails the test.
        bool decoded = false;
        try {
            if (c.meeting)
                MeetingInfo::Decode(c.bytes);
            else
                InfoFileRecord::Decode(c.bytes);
            decoded = true;
        } catch (const Nrbf::FormatError&) {
        } catch (const RecordError&) {}
        EXPECT_EQ(decoded, c.valid);
    }
    auto meeting = RecordTest::MeetingFile(t, 0, t, 0, std::nullopt);
    // Both files here are well formed, so the refusal comes from the class and must be a
    // RecordError, not a FormatError.
    EXPECT_THROW(InfoFileRecord::Decode(meeting), RecordError);
    EXPECT_THROW(MeetingInfo::Decode(AssetBundleInfoClass().Hex("0A 0A 02 00 00 00 0B").v), RecordError);
}

// The ASCII pre-check before the UTF-8 check of a string must see a high bit wherever it stands.
TEST(RecordFastPath, AsciiCheckSeesAHighBitAtAnyPositionOfAnyLength) {
    // Lengths up to 40 include multiples of 8, 16 and 32 and the remainders between them, so a
    // check that reads in blocks is tried on its tail too.
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string text(n, 'a');
        EXPECT_TRUE(Nrbf::IsAscii(text)) << n;
        for (std::size_t i = 0; i < n; ++i) {
            // 0x80 is the smallest byte with the high bit set. It is put back to 'a' after the
            // check, so exactly one byte is high at a time.
            text[i] = '\x80';
            EXPECT_FALSE(Nrbf::IsAscii(text)) << "length " << n << ", at " << i;
            text[i] = 'a';
        }
    }
}

// Mutations of every example: each byte replaced by a few values, each truncation, a byte inserted
// at each position, and old bytes after the message end (a shorter save over a longer file).
TEST(RecordFastPath, BothPathsAgreeOnMutationsOfValidFiles) {
    std::size_t inputs = 0, fast = 0, fallbacks = 0;
    // Returns false on a disagreement so that the loops stop at the first one; ADD_FAILURE alone
    // would carry on and flood the output.
    auto check = [&](const ByteVector& bytes) {
        auto result = RecordAgreement::Check(bytes);
        ++inputs;
        (result.InfoFast || result.MeetingFast ? fast : fallbacks)++;
        if (!result.Disagreement.empty()) {
            ADD_FAILURE() << result.Disagreement << " on " << ::testing::PrintToString(bytes);
            return false;
        }
        return true;
    };
    for (const auto& valid : AllExamples()) {
        for (std::size_t i = 0; i < valid.size(); ++i) {
            // Small values hit record tags, 7F and 80 the edge of ASCII and of one-byte lengths,
            // and C3 starts a two-byte UTF-8 character. The last three stay close to the original
            // byte. A value may equal the original, in which case the valid file itself is
            // checked.
            for (int value : {0x00, 0x01, 0x09, 0x0A, 0x7F, 0x80, 0xC3, 0xFF, valid[i] ^ 0x01, valid[i] + 1, valid[i] - 1}) {
                auto bytes = valid;
                // The cast wraps: FF + 1 becomes 00 and 00 - 1 becomes FF.
                bytes[i] = static_cast<std::uint8_t>(value);
                if (!check(bytes)) return;
            }
            auto inserted = valid;
            inserted.insert(inserted.begin() + static_cast<long>(i), 0x00);
            if (!check(inserted)) return;
            // Keeps the first i bytes, from the empty input up to the file without its last byte.
            if (!check(ByteVector(valid.begin(), valid.begin() + static_cast<long>(i)))) return;
        }
        auto longer = valid;
        longer.insert(longer.end(), {0x06, 0xFF, 0x00, 0x0B});
        if (!check(longer)) return;
    }
    // Both kinds of input must be well represented, or the corpus proves nothing about one path.
    EXPECT_GT(fast, inputs / 10);
    EXPECT_GT(fallbacks, inputs / 2);
}

} // namespace
