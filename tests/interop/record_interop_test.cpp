// Interop with the main app's serializer: a small C# program (record_peer.cs) compiled with mono
// at test time writes and reads the same records. Both writers must produce the same bytes, and
// each side must read the other's files.

#include "content/asset_bundle_info.h"
#include "storage/info_file_record.h"
#include "storage/meeting_info.h"
#include "storage/nrbf/nrbf_reader.h"
#include "storage/nrbf/nrbf_writer.h"
#include "tests/interop/record_peer.h"
#include "tests/storage/record_test_util.h"

#include <gtest/gtest.h>

#include <climits>

using namespace Orvanto::XR;

namespace {

using TestSupport::ShellQuote;

// The two round-trip tests build each record here and also hand the same values to the peer on its
// command line, compare the bytes of both results, then let each side read what the other wrote. A
// third test checks that the peer stops at the end of a record. The peer is compiled once for the
// suite, into a scratch folder held by the static members, and a failed build stops a test in
// SetUp. What the peer prints is compared as text, so the lines assembled here must follow its
// format exactly.
class RecordInteropTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_Folder = new RecordTest::ScratchFolder();
        // The file name matters: mcs names the assembly after its output file, and the .NET record
        // format stores the assembly name with the class, so another name would change the peer's
        // bytes.
        s_Peer = s_Folder->File("ViewerRecordLib.exe");
        // The error is only kept here; SetUp asserts on it, and a fatal failure there keeps the
        // test body from running.
        s_BuildError = InteropTest::BuildPeer(s_Peer);
    }
    static void TearDownTestSuite() { delete s_Folder; }
    void SetUp() override { ASSERT_EQ(s_BuildError, ""); }

    // The peer's output without the line end it ends with.
    static TestSupport::CommandOutcome Peer(const std::string& args) {
        auto outcome = InteropTest::RunPeer(s_Peer, args);
        outcome.Output = InteropTest::WithoutLineEnds(outcome.Output);
        return outcome;
    }
    std::string File(const std::string& name) const { return s_Folder->File(name); }

    static inline RecordTest::ScratchFolder* s_Folder = nullptr;
    static inline std::string s_Peer;
    static inline std::string s_BuildError;
};

// Name and path go to the peer's command line unchanged, so the "-" and "=" markers must mean the
// same there as in MakeInfo.
struct InfoCase {
    const char* name; // "-" absent
    std::string path; // "-" absent, "=" the name's own string
    std::int32_t version;
};

AssetBundleInfo MakeInfo(const InfoCase& c) {
    AssetBundleInfo info;
    // Skipping the assignment leaves the member null, which the records keep apart from an empty
    // string.
    if (std::string(c.name) != "-") info.AssetBundleName = c.name;
    if (c.path == "=")
        info.FilePath = info.AssetBundleName;
    else if (c.path != "-")
        info.FilePath = c.path;
    info.AssetVersion = c.version;
    return info;
}

// The path is the name's string object; in .NET, two empty strings always are.
bool Shared(const AssetBundleInfo& info) {
    const auto& name = info.AssetBundleName;
    const auto& path = info.FilePath;
    return path.SameObject(name) || (!name.IsNull() && !path.IsNull() && name.Text().empty() && path.Text().empty());
}

// Gives the line the peer prints for an info file. The case {"same", "=", -7} becomes:
// AssetBundleInfo "same" "same" -7 same, where the last word comes from Shared.
std::string Describe(const AssetBundleInfo& info) {
    auto text = [](const RecordString& s) { return s.IsNull() ? std::string("null") : "\"" + s.Text() + "\""; };
    return "AssetBundleInfo " + text(info.AssetBundleName) + " " + text(info.FilePath) + " " + std::to_string(info.AssetVersion) +
           (Shared(info) ? " same" : "");
}

TEST_F(RecordInteropTest, InfoFilesAgreeBothWays) {
    // The cases separate null from empty, and a shared string from one that is merely given. {"",
    // ""} must count as shared even without "=". The 300-character path needs a two-byte length
    // prefix (300 = 2 * 128 + 44), and the accented name has more UTF-8 bytes than characters.
    const InfoCase cases[] = {
        {"abc", "/d/abc", 2},
        {"-", "/d/abc", 2},
        {"abc", "-", 0},
        {"-", "-", -1},
        {"same", "=", -7},
        {"", "", 0},
        {"", "=", 1},
        {"", "x", 2},
        {"-", "", 3},
        {"Přednáška ✓", "/storage/emulated/0/Orvanto/p.bundle", INT_MAX},
        {"n", std::string(300, 'p'), INT_MIN},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(Describe(MakeInfo(c)));
        auto theirs = File("info-theirs-" + std::to_string(index));
        // Only this second use advances the index, so both files of a case carry the same number.
        auto ours = File("info-ours-" + std::to_string(index++));
        auto wrote = Peer("write-info " + ShellQuote(c.name) + " " + ShellQuote(c.path) + " " + std::to_string(c.version) + " " +
                          ShellQuote(theirs));
        ASSERT_EQ(wrote.Status, 0) << wrote.Output;

        auto info = MakeInfo(c);
        auto ourBytes = Nrbf::Write(info.ToNrbf());
        EXPECT_EQ(RecordTest::ReadFile(theirs), ourBytes);
        // Encode is held to the same bytes as the general writer, so a change to either one alone
        // shows up here.
        EXPECT_EQ(info.Encode(), ourBytes);

        // The peer's file is read three ways: the general reader with FromNrbf, then DecodeFast,
        // then Decode.
        auto read = AssetBundleInfo::FromNrbf(*Nrbf::Read(RecordTest::ReadFile(theirs), RecordSchema()).Root);
        EXPECT_EQ(Describe(read), Describe(info));
        // Asserted apart from Decode, whose result would not tell whether the fast path had
        // accepted the file.
        ASSERT_TRUE(InfoFileRecord::DecodeFast(RecordTest::ReadFile(theirs)).has_value()); // their framing is the fast path's
        EXPECT_EQ(Describe(AssetBundleInfo::Decode(RecordTest::ReadFile(theirs))), Describe(info));

        RecordTest::WriteFile(ours, ourBytes);
        auto theyRead = Peer("read " + ShellQuote(ours));
        ASSERT_EQ(theyRead.Status, 0) << theyRead.Output;
        EXPECT_EQ(theyRead.Output, Describe(info));
    }
}

// Ticks are UTC and offsets are minutes. The location stays as text because the same four strings
// feed std::stof, the peer's arguments and the expected output.
struct MeetingCase {
    std::int64_t startTicks;
    std::int16_t startOffset;
    std::int64_t endTicks;
    std::int16_t endOffset;
    std::optional<std::array<const char*, 4>> location;
};

TEST_F(RecordInteropTest, MeetingFilesAgreeBothWays) {
    auto t = [](int y, int mo, int d, int h, int mi) { return Platform::WallClock::TicksFromUtc(y, mo, d, h, mi); };
    // The offset does not move the ticks: 23:59 UTC with -300 is 18:59 local time on the same day.
    // The last case changes its offset between start and end, and the all-zero location must stay
    // distinct from an absent one.
    const MeetingCase cases[] = {
        {t(2020, 1, 1, 11, 0), 60, t(2020, 1, 1, 11, 0), 60, std::nullopt},
        {t(2024, 6, 3, 8, 0), 120, t(2024, 6, 3, 9, 30), 120, std::array{"1", "2", "3", "4"}},
        {t(2024, 12, 24, 23, 59), -300, t(2024, 12, 25, 1, 0), -300, std::array{"0", "0", "0", "0"}},
        {t(2031, 3, 30, 0, 30), 330, t(2031, 3, 30, 2, 0), 345, std::array{"14.42", "50.08", "-1.5", "1E+30"}},
    };
    int index = 0;
    for (const auto& c : cases) {
        MeetingInfo info({c.startTicks, c.startOffset}, {c.endTicks, c.endOffset});
        std::string args = std::to_string(c.startTicks) + " " + std::to_string(c.startOffset) + " " + std::to_string(c.endTicks) +
                           " " + std::to_string(c.endOffset);
        std::string described = "MeetingInfo " + std::to_string(c.startTicks) + "/" + std::to_string(c.startOffset) + " " +
                                std::to_string(c.endTicks) + "/" + std::to_string(c.endOffset) + " ";
        if (c.location) {
            const auto& l = *c.location;
            info.LocationInfo = LocationInfoHelper(std::stof(l[0]), std::stof(l[1]), std::stof(l[2]), std::stof(l[3]));
            args += std::string(" ") + l[0] + " " + l[1] + " " + l[2] + " " + l[3];
            // The numbers are reused as written, so each must be spelled as the peer prints a
            // float: "1E+30" matches, while "1e30" would parse to the same value but fail the
            // comparison.
            described += std::string(l[0]) + "," + l[1] + "," + l[2] + "," + l[3];
        } else {
            described += "null";
        }
        SCOPED_TRACE(described);
        auto theirs = File("meeting-theirs-" + std::to_string(index));
        auto ours = File("meeting-ours-" + std::to_string(index++));
        auto wrote = Peer("write-meeting " + args + " " + ShellQuote(theirs));
        ASSERT_EQ(wrote.Status, 0) << wrote.Output;

        auto ourBytes = Nrbf::Write(info.ToNrbf());
        EXPECT_EQ(RecordTest::ReadFile(theirs), ourBytes);
        EXPECT_EQ(info.Encode(), ourBytes);
        EXPECT_EQ(MeetingInfo::FromNrbf(*Nrbf::Read(RecordTest::ReadFile(theirs), RecordSchema()).Root), info);
        auto fast = MeetingInfo::DecodeFast(RecordTest::ReadFile(theirs));
        ASSERT_TRUE(fast.has_value()); // their framing is the fast path's
        EXPECT_EQ(*fast, info);

        RecordTest::WriteFile(ours, ourBytes);
        auto theyRead = Peer("read " + ShellQuote(ours));
        ASSERT_EQ(theyRead.Status, 0) << theyRead.Output;
        EXPECT_EQ(theyRead.Output, described);
    }
}

TEST_F(RecordInteropTest, TheirReaderIgnoresTheTailOfAShorterSave) {
    // The bytes a shorter save leaves: a start record over an ended one.
    DateTimeOffset start{Platform::WallClock::TicksFromUtc(2024, 6, 3, 8, 0), 120};
    MeetingInfo ended(start, start);
    ended.LocationInfo = LocationInfoHelper(1, 2, 3, 4);
    auto bytes = Nrbf::Write(MeetingInfo(start, start).ToNrbf());
    auto old = Nrbf::Write(ended.ToNrbf());
    // Appends what the longer record holds beyond the length of the shorter one, as overwriting
    // without truncating would. With lengths of 300 and 400, the result is 300 new bytes and the
    // last 100 old ones. The record with a location must be the longer one, or the iterator range
    // would be reversed.
    bytes.insert(bytes.end(), old.begin() + static_cast<long>(bytes.size()), old.end());
    auto path = File("meeting-tail");
    RecordTest::WriteFile(path, bytes);
    auto theyRead = Peer("read " + ShellQuote(path));
    ASSERT_EQ(theyRead.Status, 0) << theyRead.Output;
    // The null shows that nothing of the old location in the tail reached the reader.
    EXPECT_EQ(theyRead.Output,
              "MeetingInfo " + std::to_string(start.UtcTicks) + "/120 " + std::to_string(start.UtcTicks) + "/120 null");
}

} // namespace
