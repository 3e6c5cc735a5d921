/*
 * Checks the conversion between meeting records and their bytes in both directions. A record is
 * turned into an object graph and then written; reading goes through the schema first and then
 * through the class's own conversion, so a stream can be well formed and still be refused.
 * Expected bytes come from a separate builder, which keeps writer and reader from being tested
 * merely against each other.
 */
#include "storage/meeting_info.h"

#include "storage/nrbf/nrbf_reader.h"
#include "storage/nrbf/nrbf_writer.h"
#include "tests/storage/record_test_util.h"

#include <gtest/gtest.h>

using namespace Orvanto::XR;
using RecordTest::Bytes;
using RecordTest::MeetingFile;

namespace {

std::vector<std::uint8_t> Encode(const Record& record) { return Nrbf::Write(record.ToNrbf()); }

MeetingInfo Decode(const std::vector<std::uint8_t>& bytes) {
    return MeetingInfo::FromNrbf(*Nrbf::Read(bytes, RecordSchema()).Root);
}

// 2020-01-01 12:00 local at UTC+01:00.
const DateTimeOffset k_Noon{Platform::WallClock::TicksFromUtc(2020, 1, 1, 11, 0), 60};

} // namespace

TEST(DateTimeOffsetTest, ExampleValueIsTheTicksOfUtcWithTheOffset) {
    auto local = Platform::LocalDateTime{Platform::WallClock::TicksFromUtc(2020, 1, 1, 11, 0), 60};
    auto value = DateTimeOffset::FromLocal(local);
    MeetingInfo info(value, value);
    // The first eight bytes are the ticks, low byte first: 0x08D78EA9BEEC7800 is
    // 637134732000000000, which is 11:00 UTC and not the local noon. 3C 00 is the offset of 60
    // minutes.
    auto bytes = Encode(info);
    // Items 29 and 30 of the table: DateTime then OffsetMinutes, right after the member types.
    auto expected = Bytes().Hex("00 78 EC BE A9 8E D7 08 3C 00").v;
    auto at = std::search(bytes.begin(), bytes.end(), expected.begin(), expected.end());
    ASSERT_NE(at, bytes.end());
    EXPECT_EQ(at - bytes.begin(), 299); // 93 bytes of header and library, 206 of class description
    EXPECT_EQ(value.ToString(), "2020-01-01T12:00:00.0000000+01:00");
}

TEST(MeetingInfoTest, StartAndEndWithLocationIsTheWholeMeetingFile) {
    // Start 10:00 and end 11:30 local time, both at UTC+02:00, with the example location.
    DateTimeOffset start{Platform::WallClock::TicksFromUtc(2024, 6, 3, 8, 0), 120};
    DateTimeOffset end{Platform::WallClock::TicksFromUtc(2024, 6, 3, 9, 30), 120};
    MeetingInfo info(start, end);
    info.LocationInfo = LocationInfoHelper(1, 2, 3, 4);

    auto bytes = Encode(info);
    EXPECT_EQ(bytes, MeetingFile(start.UtcTicks, 120, end.UtcTicks, 120, RecordTest::Location{1, 2, 3, 4}));
    // The example's location values, in the file's last 17 bytes before the message end.
    auto tail = Bytes().Hex("00 00 80 3F 00 00 00 40 00 00 40 40 00 00 80 40 0B").v;
    // Four floats of 4 bytes and the one-byte message end make 17.
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.end() - 17));
    EXPECT_EQ(Decode(bytes), info);
}

TEST(MeetingInfoTest, StartRecordHasNullLocationAndRoundTrips) {
    MeetingInfo info(k_Noon, k_Noon);
    auto bytes = Encode(info);
    EXPECT_EQ(bytes, MeetingFile(k_Noon.UtcTicks, 60, k_Noon.UtcTicks, 60, std::nullopt));
    auto back = Decode(bytes);
    EXPECT_EQ(back, info);
    EXPECT_FALSE(back.LocationInfo.has_value());
}

// A location whose values are all zero is still a location: it is written as a record, and not as
// the null that a meeting without a location gets.
TEST(MeetingInfoTest, ZeroReadingIsStoredAsFourZeroFloatsWithoutAltitude) {
    Platform::LocationInfo reading{};
    reading.Altitude = 250; // never stored
    reading.Timestamp = 1.7e9;
    MeetingInfo info(k_Noon, k_Noon);
    info.LocationInfo = LocationInfoHelper::FromReading(reading);
    EXPECT_EQ(Encode(info), MeetingFile(k_Noon.UtcTicks, 60, k_Noon.UtcTicks, 60, RecordTest::Location{0, 0, 0, 0}));
}

// LocationInfoHelper takes longitude first, while the reading is filled latitude first. Four
// different values make any swap visible.
TEST(MeetingInfoTest, ReadingIsConvertedByFieldNotByPosition) {
    Platform::LocationInfo reading{};
    reading.Latitude = 50.08f;
    reading.Longitude = 14.42f;
    reading.HorizontalAccuracy = 5;
    reading.VerticalAccuracy = 7;
    EXPECT_EQ(LocationInfoHelper::FromReading(reading), LocationInfoHelper(14.42f, 50.08f, 5, 7));
}

// The top two bits of the stored 64-bit value are not ticks. Bit 62 is set here on the start time
// and has to be dropped, or the value would lie far beyond year 9999.
TEST(MeetingInfoTest, DateTimeKindBitsAreIgnoredOnRead) {
    auto bytes = MeetingFile(k_Noon.UtcTicks | (std::int64_t{1} << 62), 60, k_Noon.UtcTicks, 60, std::nullopt);
    EXPECT_EQ(Decode(bytes).StartTime, k_Noon);
}

TEST(MeetingInfoTest, ValuesThePlatformTypeCannotHoldAreRejected) {
    struct Case {
        const char* name;
        std::int64_t ticks;
        std::int16_t offset;
        const char* error;
    };
    // The bad value goes into the start time while the end stays valid. 841 is one minute more
    // than 14 hours (840). Ticks 0 with offset -60 is in range as UTC, but the local time falls an
    // hour before year 1.
    const Case cases[] = {
        {"offset beyond 14 hours", k_Noon.UtcTicks, 841, "beyond 14 hours"},
        {"negative offset beyond 14 hours", k_Noon.UtcTicks, -900, "beyond 14 hours"},
        {"ticks beyond year 9999", DateTimeOffset::k_MaxTicks + 1, 0, "beyond year 9999"},
        {"local time before year 1", 0, -60, "outside years 1 to 9999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = MeetingFile(c.ticks, c.offset, k_Noon.UtcTicks, 60, std::nullopt);
        try {
            Decode(bytes);
            ADD_FAILURE() << "no error";
        } catch (const RecordError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

TEST(MeetingInfoTest, AnotherRecordClassIsRefused) {
    LocationInfoHelper location(1, 2, 3, 4);
    // The same root is tried with both classes, so the refusal is due to the class and not to a
    // bad stream.
    auto root = Nrbf::Read(Encode(location), RecordSchema()).Root;
    EXPECT_THROW(MeetingInfo::FromNrbf(*root), RecordError);
    EXPECT_EQ(LocationInfoHelper::FromNrbf(*root), location);
}
