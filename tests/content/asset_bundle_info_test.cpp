/*
 * Pins the serialized form of AssetBundleInfo byte for byte and checks that reading it back loses
 * nothing. Each example is encoded, compared with bytes written out by hand, decoded, and encoded
 * again. The form depends on more than the text: a null string, and two members that share one
 * string object, are written differently from ordinary separate strings.
 */
#include "content/asset_bundle_info.h"

#include "storage/nrbf/nrbf_reader.h"
#include "storage/nrbf/nrbf_writer.h"
#include "tests/storage/record_test_util.h"

#include <gtest/gtest.h>

using namespace Orvanto::XR;
using RecordTest::AssetBundleInfoClass;

namespace {

std::vector<std::uint8_t> Encode(const AssetBundleInfo& info) { return Nrbf::Write(info.ToNrbf()); }
// Reads with the record schema and converts the root object; a root of another class ends in a
// RecordError.
AssetBundleInfo Decode(const std::vector<std::uint8_t>& bytes) {
    return AssetBundleInfo::FromNrbf(*Nrbf::Read(bytes, RecordSchema()).Root);
}

// Both parameters are text, so swapping path and name would still compile; this test holds the
// order.
TEST(AssetBundleInfoTest, ConstructorTakesPathThenName) {
    AssetBundleInfo info("/d/abc", "abc", 2);
    EXPECT_EQ(info.AssetBundleName.Text(), "abc");
    EXPECT_EQ(info.FilePath.Text(), "/d/abc");
    EXPECT_EQ(info.AssetVersion, 2);
}

TEST(AssetBundleInfoTest, ValuePartExamplesAreWrittenExactly) {
    struct Case {
        const char* name;
        AssetBundleInfo info;
        const char* values;
    };
    AssetBundleInfo shared;
    shared.AssetBundleName = "abc";
    // Copying the member keeps the identity of the string, so this case encodes differently from
    // two separate strings with equal text.
    shared.FilePath = shared.AssetBundleName; // the very same string object
    shared.AssetVersion = 2;
    const Case cases[] = {
        {"name, path and version", AssetBundleInfo("/d/abc", "abc", 2),
         "06 03 00 00 00 03 61 62 63 06 04 00 00 00 06 2F 64 2F 61 62 63 02 00 00 00 0B"},
        {"absent name", AssetBundleInfo("/d/abc", nullptr, 2), "0A 06 03 00 00 00 06 2F 64 2F 61 62 63 02 00 00 00 0B"},
        {"absent path", AssetBundleInfo(nullptr, "abc", 2), "06 03 00 00 00 03 61 62 63 0A 02 00 00 00 0B"},
        {"path is the name's string object", shared, "06 03 00 00 00 03 61 62 63 09 03 00 00 00 02 00 00 00 0B"},
        {"equal but separate strings", AssetBundleInfo("abc", "abc", -1),
         "06 03 00 00 00 03 61 62 63 06 04 00 00 00 03 61 62 63 FF FF FF FF 0B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The class description is the same for each case, so only the value part is spelled out
        // and appended to it.
        auto expected = AssetBundleInfoClass().Hex(c.values).v;
        EXPECT_EQ(Encode(c.info), expected);
        auto back = Decode(expected);
        EXPECT_EQ(back, c.info);
        EXPECT_EQ(back.AssetBundleName.IsNull(), c.info.AssetBundleName.IsNull());
        EXPECT_EQ(back.FilePath.IsNull(), c.info.FilePath.IsNull());
        // A member reference reads back as one shared string, and is written back as one.
        EXPECT_EQ(back.FilePath.SameObject(back.AssetBundleName), c.info.FilePath.SameObject(c.info.AssetBundleName));
        // Encoding the decoded record must give the same bytes, which fails if a null or a shared
        // string was lost on the way.
        EXPECT_EQ(Encode(back), expected);
    }
}

TEST(AssetBundleInfoTest, ClassDescriptionIsItems9To18) {
    auto bytes = Encode(AssetBundleInfo("p", "n", 1));
    auto prefix = AssetBundleInfoClass().v;
    // The std::equal call below reads as many bytes as the prefix has, so the output must be at
    // least that long.
    ASSERT_GE(bytes.size(), prefix.size());
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), bytes.begin()));
    // 93 + 82 = 175 bytes stand in front of the values.
    EXPECT_EQ(prefix.size(), 93u + 82u); // header and library, then the class record up to its LibraryId
}

// Caught by hand because the message is checked as well as the type. Without FAIL a decode that
// succeeded would pass unnoticed.
TEST(AssetBundleInfoTest, MeetingRecordIsNotAnAssetBundleInfo) {
    auto bytes = RecordTest::MeetingFile(0, 0, 0, 0, std::nullopt);
    try {
        Decode(bytes);
        FAIL();
    } catch (const RecordError& e) {
        EXPECT_STREQ(e.what(), "the record is a Orvanto.XR.MeetingInfo, not a Orvanto.XR.AssetBundleInfo");
    }
}

} // namespace
