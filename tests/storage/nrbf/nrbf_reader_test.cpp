/*
 * Feeds hand-built byte streams to the record reader and checks what it accepts, what it refuses
 * and where it places the fault. Two tables drive most of this, with rows that build their stream
 * on demand: accepted rows inspect the decoded root, rejected rows give an offset and a part of
 * the message. Rows usually start from shared builders for the header, library and class parts and
 * append their own values; there the root object has id 1 and the library id 2. The remaining
 * tests cover truncation, trailing bytes and the list of root classes.
 */
#include "storage/nrbf/nrbf_reader.h"

#include "storage/meeting_info.h"
#include "storage/record.h"
#include "tests/storage/record_test_util.h"

#include <gtest/gtest.h>

#include <functional>

using RecordTest::AssetBundleInfoClass;
using RecordTest::Bytes;
using RecordTest::ByteVector;
using RecordTest::HeaderAndLibrary;

namespace {

const Nrbf::Schema& Schema() { return Orvanto::XR::RecordSchema(); }

// Null and text come back as one string type, with "<null>" for null. The member must exist, since
// the result of Find is dereferenced, and must hold a string or null, or std::get throws.
std::string TextOf(const Nrbf::Object& o, const char* member) {
    const auto& v = o.Find(member)->Value;
    if (std::holds_alternative<Nrbf::Null>(v)) return "<null>";
    return *std::get<Nrbf::StringPtr>(v);
}

// The info file of the example: name abc, path /d/abc, version 2.
ByteVector InfoFile() {
    // The strings take ids 3 and 4 because 1 is the root object and 2 the library.
    return AssetBundleInfoClass().Hex("06 03 00 00 00 03 61 62 63 06 04 00 00 00 06 2F 64 2F 61 62 63 02 00 00 00 0B").v;
}

ByteVector MeetingFileWithLocation() {
    return RecordTest::MeetingFile(637'134'588'000'000'000, 60, 637'134'642'000'000'000, 60, RecordTest::Location{1, 2, 3, 4});
}

struct Accepted {
    const char* name;
    // A callable, so the stream is built when the test runs and not while the table is being
    // initialized.
    std::function<ByteVector()> bytes;
    std::function<void(const Nrbf::Object&)> check;
};

void ExpectInfo(const Nrbf::Object& o, const char* name, const char* path, int version) {
    EXPECT_EQ(o.ClassName, "Orvanto.XR.AssetBundleInfo");
    EXPECT_EQ(TextOf(o, "AssetBundleName"), name);
    EXPECT_EQ(TextOf(o, "FilePath"), path);
    EXPECT_EQ(std::get<std::int32_t>(o.Find("AssetVersion")->Value), version);
}

const Accepted k_Accepted[] = {
    {"example info file", InfoFile, [](const Nrbf::Object& o) { ExpectInfo(o, "abc", "/d/abc", 2); }},
    {"members in another order",
     [] {
         // The type bytes and the values follow the order of the names in the stream: version,
         // path, name. The version alone needs a further type byte, 8, for a 32-bit integer.
         Bytes b = HeaderAndLibrary();
         b.U8({5}).I32(1).Str("Orvanto.XR.AssetBundleInfo").I32(3).Str("AssetVersion").Str("FilePath").Str("AssetBundleName");
         b.U8({0, 1, 1}).U8({8}).I32(2);
         b.I32(7).U8({6}).I32(3).Str("/p").U8({6}).I32(4).Str("n").U8({11});
         return b.v;
     },
     [](const Nrbf::Object& o) { ExpectInfo(o, "n", "/p", 7); }},
    {"forward reference to a string written after the root",
     [] {
         // The path refers to id 9 before that string has been read, so the member can be filled
         // in only once the string record behind the root is reached.
         return AssetBundleInfoClass().U8({6}).I32(3).Str("abc").U8({9}).I32(9).I32(2).U8({6}).I32(9).Str("/later").U8({11}).v;
     },
     [](const Nrbf::Object& o) { ExpectInfo(o, "abc", "/later", 2); }},
    {"forward reference to the location (the meeting file)", MeetingFileWithLocation,
     [](const Nrbf::Object& o) {
         auto info = Orvanto::XR::MeetingInfo::FromNrbf(o);
         ASSERT_TRUE(info.LocationInfo);
         EXPECT_EQ(*info.LocationInfo, Orvanto::XR::LocationInfoHelper(1, 2, 3, 4));
     }},
    {"bytes after the message end",
     [] {
         // Such a file is what remains when a shorter record is saved over a longer one without
         // cutting the file.
         auto v = InfoFile();
         for (int i = 0; i < 300; ++i) v.push_back(static_cast<std::uint8_t>(i * 7));
         return v;
     },
     [](const Nrbf::Object& o) { ExpectInfo(o, "abc", "/d/abc", 2); }},
    {"another library version, culture and key",
     [] {
         // Version, culture and key all differ from the usual library name; the simple name in
         // front of the first comma is what has to match.
         return AssetBundleInfoClass(
                    HeaderAndLibrary("ViewerRecordLib, Version=3.1.0.7, Culture=cs-CZ, PublicKeyToken=0123456789abcdef"))
             .Hex("0A 0A 05 00 00 00 0B")
             .v;
     },
     [](const Nrbf::Object& o) { ExpectInfo(o, "<null>", "<null>", 5); }},
    {"absent name", [] { return AssetBundleInfoClass().Hex("0A 06 03 00 00 00 06 2F 64 2F 61 62 63 02 00 00 00 0B").v; },
     [](const Nrbf::Object& o) { ExpectInfo(o, "<null>", "/d/abc", 2); }},
    {"path is the very same string as the name",
     [] { return AssetBundleInfoClass().U8({6}).I32(3).Str("same").U8({9}).I32(3).I32(1).U8({11}).v; },
     [](const Nrbf::Object& o) {
         ExpectInfo(o, "same", "same", 1);
         // Compares pointers and not text: the reference must yield the same string object, not a
         // copy.
         EXPECT_EQ(std::get<Nrbf::StringPtr>(o.Find("FilePath")->Value),
                   std::get<Nrbf::StringPtr>(o.Find("AssetBundleName")->Value));
     }},
    {"a library record in front of a member value",
     [] {
         // The library record is not a value. The reader has to take it in and go on to the next
         // record for the name.
         return AssetBundleInfoClass()
             .U8({12})
             .I32(20)
             .Str("Other, Version=1.0.0.0")
             .U8({6})
             .I32(3)
             .Str("x")
             .U8({10})
             .I32(0)
             .U8({11})
             .v;
     },
     [](const Nrbf::Object& o) { ExpectInfo(o, "x", "<null>", 0); }},
    {"UTF-8 text", [] { return AssetBundleInfoClass().U8({6}).I32(3).Str("Přednáška ✓").U8({10}).I32(0).U8({11}).v; },
     [](const Nrbf::Object& o) { ExpectInfo(o, "Přednáška ✓", "<null>", 0); }},
};

class AcceptedStreams : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedStreams, Decode) {
    auto bytes = GetParam().bytes();
    auto result = Nrbf::Read(bytes, Schema());
    ASSERT_NE(result.Root, nullptr);
    GetParam().check(*result.Root);
}

// Test names may hold letters, digits and underscores, so "UTF-8 text" becomes UTF_8_text. Two
// names in one table must still differ after this. The cast keeps std::isalnum defined for bytes
// above 0x7F, which may be negative as char.
std::string CaseName(const char* name) {
    std::string out;
    for (const char* p = name; *p; ++p) out += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return out;
}

INSTANTIATE_TEST_SUITE_P(Reader, AcceptedStreams, ::testing::ValuesIn(k_Accepted),
                         [](const auto& info) { return CaseName(info.param.name); });

// A stream that must fail: the bytes, the offset the error must name and a part of its text.
struct Rejected {
    const char* name;
    // The offset is returned together with the bytes because many rows learn it while building.
    std::function<std::pair<ByteVector, std::size_t>()> build;
    const char* error;
};

// The info file up to the value part, with `values` after it; the offset is where `values` starts
// plus `at`.
std::pair<ByteVector, std::size_t> InfoWithValues(std::string_view values, std::size_t at = 0) {
    Bytes b = AssetBundleInfoClass();
    // For a string record, at = 5 points to the length prefix, past one type byte and a four-byte
    // id; at = 6 points to the text behind a one-byte prefix.
    std::size_t start = b.v.size();
    b.Hex(values);
    return {b.v, start + at};
}

// The info file's class record with its fields spelled out by `classPart`; offset as above.
std::pair<ByteVector, std::size_t> InfoClass(std::function<void(Bytes&)> classPart, std::size_t at) {
    Bytes b = HeaderAndLibrary();
    std::size_t start = b.v.size();
    classPart(b);
    return {b.v, start + at};
}

// The offset belongs to the field or record at fault, not to where the reader stood when it
// noticed. For a dangling reference that is the reference itself, although its id could still have
// turned up later in the stream.
const Rejected k_Rejected[] = {
    {"empty file",
     [] {
         return std::pair{ByteVector{}, std::size_t{0}};
     },
     "the stream is empty"},
    {"not a stream",
     [] {
         // Str puts the length, 11, in front, so the first byte is not the 0 that a header begins
         // with.
         return std::pair{Bytes().Str("hello world").v, std::size_t{0}};
     },
     "not a record stream"},
    {"format version 2.0",
     [] {
         // The major version sits behind the type byte, the root id and the header id: 1 + 4 + 4 =
         // 9.
         return std::pair{Bytes().U8({0}).I32(1).I32(-1).I32(2).I32(0).U8({11}).v, std::size_t{9}};
     },
     "unsupported format version 2.0"},
    {"root id 0",
     [] {
         return std::pair{Bytes().U8({0}).I32(0).I32(-1).I32(1).I32(0).U8({11}).v, std::size_t{1}};
     },
     "the root id is 0"},
    {"class outside the allow-list",
     [] { return InfoClass([](Bytes& b) { b.U8({5}).I32(1).Str("System.Diagnostics.Process").I32(0).I32(2).U8({11}); }, 5); },
     "class 'System.Diagnostics.Process' is not allowed"},
    {"system class outside the allow-list",
     [] { return InfoClass([](Bytes& b) { b.U8({4}).I32(1).Str("System.Collections.Hashtable").I32(0).U8({11}); }, 5); },
     "class 'System.Collections.Hashtable' is not allowed"},
    {"record class sent as a system class",
     [] { return InfoClass([](Bytes& b) { b.U8({4}).I32(1).Str("Orvanto.XR.AssetBundleInfo").I32(3); }, 5); },
     "is not a system class"},
    {"unknown record type",
     [] {
         return InfoClass([](Bytes& b) { b.U8({0x30, 0, 0}); }, 0);
     },
     "unknown record type 48 at the top level"},
    {"array record", [] { return InfoClass(
                              [](Bytes& b) {
                                  b.U8({7, 1, 0, 0, 0});
                              },
                              0); }, "record type 7 is not supported"},
    {"message end inside the root object", [] { return InfoWithValues("0B"); },
     "record type 11 is not supported for member 'AssetBundleName'"},
    {"length prefix larger than the input", [] { return InfoWithValues("06 03 00 00 00 7F 61 62", 5); },
     "(127 bytes) is larger than the 2 bytes left"},
    {"length prefix of 2 GiB", [] { return InfoWithValues("06 03 00 00 00 FF FF FF FF 07 61", 5); },
     "(2147483647 bytes) is larger than the 1 bytes left"},
    {"length prefix of six bytes", [] { return InfoWithValues("06 03 00 00 00 FF FF FF FF FF 01", 5); },
     "longer than 5 bytes or exceeds 31 bits"},
    {"fifth length byte above 0x07", [] { return InfoWithValues("06 03 00 00 00 80 80 80 80 08", 5); },
     "longer than 5 bytes or exceeds 31 bits"},
    {"invalid UTF-8", [] { return InfoWithValues("06 03 00 00 00 02 C3 28 0A 00 00 00 00 0B", 6); }, "is not valid UTF-8"},
    {"duplicate string id", [] { return InfoWithValues("06 03 00 00 00 01 61 06 03 00 00 00 01 62 00 00 00 00 0B", 8); },
     "id 3 is used twice"},
    {"string id reusing the root id", [] { return InfoWithValues("06 01 00 00 00 01 61 0A 00 00 00 00 0B", 1); },
     "id 1 is used twice"},
    {"string id 0", [] { return InfoWithValues("06 00 00 00 00 01 61 0A 00 00 00 00 0B", 1); }, "object id 0 is not allowed"},
    {"dangling reference", [] { return InfoWithValues("0A 09 2A 00 00 00 00 00 00 00 0B", 1); },
     "refers to id 42, which the stream does not contain"},
    {"reference to id 0", [] { return InfoWithValues("0A 09 00 00 00 00 00 00 00 00 0B", 1); }, "a member reference to id 0"},
    {"string reference to the root object", [] { return InfoWithValues("09 01 00 00 00 0A 00 00 00 00 0B", 0); },
     "refers to id 1, which is not a string"},
    {"string reference to the library", [] { return InfoWithValues("09 02 00 00 00 0A 00 00 00 00 0B", 0); },
     "refers to id 2, which is not a string"},
    {"location reference to a string",
     [] {
         auto v = RecordTest::MeetingFile(0, 0, 0, 0, std::nullopt);
         std::size_t at = v.size() - 2; // the null record of LocationInfo
         // Cuts the null record and the message end, one byte each, so that a reference can take
         // the place of the null.
         v.resize(at);
         Bytes b;
         b.v = v;
         b.U8({9}).I32(7).U8({6}).I32(7).Str("x").U8({11});
         return std::pair{b.v, at};
     },
     "refers to id 7, which is not a 'Orvanto.XR.LocationInfoHelper'"},
    {"location reference to the meeting itself",
     [] {
         auto v = RecordTest::MeetingFile(0, 0, 0, 0, std::nullopt);
         std::size_t at = v.size() - 2;
         // Turns the null into a reference to the root. The class check refuses it, and with it a
         // meeting that would contain itself.
         v[at] = 9;
         Bytes b;
         b.v = ByteVector(v.begin(), v.begin() + static_cast<long>(at) + 1);
         b.I32(1).U8({11});
         return std::pair{b.v, at};
     },
     "refers to id 1, which is not a 'Orvanto.XR.LocationInfoHelper'"},
    {"date value described by the meeting's own class",
     [] {
         auto v = RecordTest::MeetingFile(0, 0, 0, 0, std::nullopt);
         // 93 bytes of header and library and 148 of the meeting's class description come first.
         std::size_t at = 241; // the StartTime record
         Bytes b;
         b.v = ByteVector(v.begin(), v.begin() + static_cast<long>(at));
         // This record reuses the class with metadata id 1, the meeting's own, whose description
         // is known although its values are still being read. -3 is the id of the record itself.
         b.U8({1}).I32(-3).I32(1).U8({11});
         return std::pair{b.v, at};
     },
     "member 'StartTime' holds a 'Orvanto.XR.MeetingInfo', not a 'System.DateTimeOffset'"},
    {"class-with-id naming the library", [] { return InfoClass([](Bytes& b) { b.U8({1}).I32(1).I32(2).U8({11}); }, 5); },
     "metadata id 2 names no class record read before"},
    {"null start time",
     [] {
         auto v = RecordTest::MeetingFile(0, 0, 0, 0, std::nullopt);
         // Drops everything from the StartTime record on and puts a null there. A location may be
         // null, a time may not.
         v.resize(241);
         v.push_back(10);
         return std::pair{v, std::size_t{241}};
     },
     "member 'StartTime' of 'Orvanto.XR.MeetingInfo' may not be null"},
    {"member count off by one",
     [] { return InfoClass([](Bytes& b) { b.U8({5}).I32(1).Str("Orvanto.XR.AssetBundleInfo").I32(2); }, 32); },
     "has 2 members, expected 3"},
    {"negative member count",
     [] { return InfoClass([](Bytes& b) { b.U8({5}).I32(1).Str("Orvanto.XR.AssetBundleInfo").I32(-5); }, 32); },
     "has -5 members, expected 3"},
    {"unknown member",
     [] {
         // The member count is at 32, behind the type byte (1), the id (4) and the class name with
         // its length byte (27). The names start at 36 and the first takes 16 bytes, so the
         // unknown one is at 52.
         return InfoClass(
             [](Bytes& b) { b.U8({5}).I32(1).Str("Orvanto.XR.AssetBundleInfo").I32(3).Str("AssetBundleName").Str("Command"); },
             52);
     },
     "has no member 'Command'"},
    {"member named twice",
     [] {
         // The first FilePath takes 9 bytes from 36 on, so the repeated one, which is at fault, is
         // at 45.
         return InfoClass(
             [](Bytes& b) { b.U8({5}).I32(1).Str("Orvanto.XR.AssetBundleInfo").I32(3).Str("FilePath").Str("FilePath"); }, 45);
     },
     "member 'FilePath' appears twice"},
    {"version as a string",
     [] {
         return InfoClass(
             [](Bytes& b) {
                 // The names end at 36 + 16 + 9 + 13 = 74, which puts the third type byte at 76.
                 b.U8({5})
                     .I32(1)
                     .Str("Orvanto.XR.AssetBundleInfo")
                     .I32(3)
                     .Str("AssetBundleName")
                     .Str("FilePath")
                     .Str("AssetVersion")
                     .U8({1, 1, 1});
             },
             76);
     },
     "member 'AssetVersion' has binary type 1, expected Primitive"},
    {"version as a 64-bit integer",
     [] {
         return InfoClass(
             [](Bytes& b) {
                 // The third type byte is right this time, so the fault is one byte further, in
                 // the primitive type at 77.
                 b.U8({5})
                     .I32(1)
                     .Str("Orvanto.XR.AssetBundleInfo")
                     .I32(3)
                     .Str("AssetBundleName")
                     .Str("FilePath")
                     .Str("AssetVersion")
                     .U8({1, 1, 0, 9});
             },
             77);
     },
     "member 'AssetVersion' has primitive type 9, expected 8"},
    {"class of another library",
     [] {
         Bytes b = RecordTest::HeaderAndLibrary("EvilLib, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null");
         b.U8({5}).I32(1).Str("Orvanto.XR.AssetBundleInfo").I32(3).Str("AssetBundleName").Str("FilePath").Str("AssetVersion");
         b.U8({1, 1, 0, 8});
         // The library id closes the class description, and a wrong library is reported at that
         // id, not at the library record.
         std::size_t at = b.v.size();
         b.I32(2).U8({10, 10}).I32(0).U8({11});
         return std::pair{b.v, at};
     },
     "comes from library 'EvilLib, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null', expected 'ViewerRecordLib'"},
    {"class before its library",
     [] {
         Bytes b;
         // The class follows the header directly. Unlike a string, a library cannot be referred to
         // ahead of its record.
         b.U8({0}).I32(1).I32(-1).I32(1).I32(0);
         b.U8({5}).I32(1).Str("Orvanto.XR.AssetBundleInfo").I32(3).Str("AssetBundleName").Str("FilePath").Str("AssetVersion");
         b.U8({1, 1, 0, 8});
         std::size_t at = b.v.size();
         b.I32(2).U8({10, 10}).I32(0).U8({11});
         return std::pair{b.v, at};
     },
     "library id 2 names no library read before"},
    {"root id naming a string",
     [] {
         Bytes b;
         // The string with id 3 does exist, but it is no object. The error points to offset 1, the
         // root id in the header.
         b.U8({0}).I32(3).I32(-1).I32(1).I32(0).U8({6}).I32(3).Str("x").U8({11});
         return std::pair{b.v, std::size_t{1}};
     },
     "the root id 3 names no object of the stream"},
    {"root object a system class",
     [] {
         Bytes b;
         // This class is accepted as the value of a meeting's time but not as the root.
         b.U8({0}).I32(1).I32(-1).I32(1).I32(0).U8({4}).I32(1).Str("System.DateTimeOffset").I32(2);
         b.Str("DateTime").Str("OffsetMinutes").U8({0, 0, 13, 7}).U64(0).I16(0).U8({11});
         return std::pair{b.v, std::size_t{1}};
     },
     "the root object is a system class"},
};

class RejectedStreams : public ::testing::TestWithParam<Rejected> {};

TEST_P(RejectedStreams, FailWithOffsetAndReason) {
    auto [bytes, offset] = GetParam().build();
    try {
        Nrbf::Read(bytes, Schema());
        FAIL() << "the stream was accepted";
    } catch (const Nrbf::FormatError& e) {
        EXPECT_EQ(e.Offset(), offset) << e.what();
        EXPECT_NE(std::string(e.what()).find(GetParam().error), std::string::npos) << e.what();
        // Messages can quote names from the stream and must still stay on one line.
        EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Reader, RejectedStreams, ::testing::ValuesIn(k_Rejected),
                         [](const auto& info) { return CaseName(info.param.name); });

// Cuts of 0 up to size - 1 bytes are tried, the longest lacking just the message end. The error's
// offset may equal n, the end of the input, but not lie past it. The whole file is read first, so
// that a failure can be put down to the cut.
TEST(ReaderTruncation, EveryCutOfAValidStreamFailsInsideTheInput) {
    for (const auto& full : {InfoFile(), MeetingFileWithLocation()}) {
        ASSERT_NO_THROW(Nrbf::Read(full, Schema()));
        for (std::size_t n = 0; n < full.size(); ++n) {
            // A copy of exactly n bytes, so that a read past the end is a fault the sanitizers see.
            ByteVector cut(full.begin(), full.begin() + static_cast<long>(n));
            try {
                Nrbf::Read(cut, Schema());
                ADD_FAILURE() << "a cut after " << n << " bytes was accepted";
            } catch (const Nrbf::FormatError& e) {
                EXPECT_LE(e.Offset(), n);
            }
        }
    }
}

TEST(ReaderResult, EndOffsetIsJustPastTheMessageEnd) {
    auto bytes = InfoFile();
    auto size = bytes.size();
    bytes.insert(bytes.end(), 10, 0xEE);
    EXPECT_EQ(Nrbf::Read(bytes, Schema()).EndOffset, size);
}

TEST(ReaderRootClasses, RootOutsideTheRootListIsRejected) {
    Nrbf::Schema schema = Schema();
    // Changes a copy of the schema. The class stays allowed and is missing just from the root
    // list, so the check on the root is what refuses it.
    schema.RootClasses = {"Orvanto.XR.MeetingInfo"};
    try {
        Nrbf::Read(InfoFile(), schema);
        FAIL();
    } catch (const Nrbf::FormatError& e) {
        EXPECT_EQ(e.Reason(), "the root object's class 'Orvanto.XR.AssetBundleInfo' is not a record class");
    }
}

} // namespace
