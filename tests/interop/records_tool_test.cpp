// The `orvanto-viewer records` tool against the main app's serializer: what it writes mono reads,
// what mono writes it shows and checks, and anything else gets one line of error and status 1.

#include "tests/interop/record_peer.h"
#include "tests/storage/record_test_util.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace {

using TestSupport::ShellQuote;
using TestSupport::Streams;

// Runs the built viewer and the mono peer as separate processes on files in one scratch folder,
// and compares exit status, printed text and file bytes. The suite setup prepares the folder and
// the peer once and records the reason if either program is not available, which SetUp then
// reports for each test. Output and error streams are captured apart, so a test can require exact
// output on one and a single line of error on the other.
class RecordsToolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_Folder = new RecordTest::ScratchFolder();
        s_Peer = s_Folder->File("ViewerRecordLib.exe");
        s_Problem = InteropTest::BuildPeer(s_Peer);
        // Checked after the peer's build, so when both are missing this message replaces the
        // compiler's.
        if (!std::filesystem::exists(TestSupport::ViewerProgram()))
            s_Problem = "build orvanto-viewer first: " + TestSupport::ViewerProgram();
    }
    static void TearDownTestSuite() { delete s_Folder; }
    void SetUp() override { ASSERT_EQ(s_Problem, ""); }

    static TestSupport::CommandOutcome Tool(const std::string& args) {
        return TestSupport::RunViewer("records " + args, Streams::Apart);
    }
    static TestSupport::CommandOutcome Peer(const std::string& args) {
        // The line end stays in the output here, so the expected strings finish with "\n".
        return InteropTest::RunPeer(s_Peer, args, Streams::Apart);
    }
    static std::string File(const std::string& name) { return s_Folder->File(name); }

    static inline RecordTest::ScratchFolder* s_Folder = nullptr;
    static inline std::string s_Peer;
    static inline std::string s_Problem;
};

TEST_F(RecordsToolTest, WriteInfoIsWhatTheMainAppReadsAndWrites) {
    auto ours = File("ours.dat");
    auto wrote = Tool("write-info --name abc --path /d/abc --version 2 " + ShellQuote(ours));
    ASSERT_EQ(wrote.Status, 0) << wrote.Error;
    EXPECT_EQ(Peer("read " + ShellQuote(ours)).Output, "AssetBundleInfo \"abc\" \"/d/abc\" 2\n");

    auto theirs = File("theirs.dat");
    ASSERT_EQ(Peer("write-info abc /d/abc 2 " + ShellQuote(theirs)).Status, 0);
    EXPECT_EQ(RecordTest::ReadFile(ours), RecordTest::ReadFile(theirs));

    // Leaving out --name has to give a null name, not an empty one; the peer's command line spells
    // the same thing "-".
    auto absent = File("absent.dat");
    ASSERT_EQ(Tool("write-info --path /d/abc --version 2 " + ShellQuote(absent)).Status, 0);
    EXPECT_EQ(Peer("read " + ShellQuote(absent)).Output, "AssetBundleInfo null \"/d/abc\" 2\n");
}

TEST_F(RecordsToolTest, ShowJsonGivesClassThenMembers) {
    auto meeting = File("meeting.info");
    ASSERT_EQ(Peer("write-meeting 637134732000000000 60 637134786000000000 60 1 2 3 4.5 " + ShellQuote(meeting)).Status, 0);
    auto shown = Tool("show --json " + ShellQuote(meeting));
    ASSERT_EQ(shown.Status, 0) << shown.Error;
    ASSERT_EQ(shown.Output.find('\n'), shown.Output.size() - 1) << "one line";
    // ordered_json keeps members in the order they were printed. Plain nlohmann::json sorts its
    // keys, which would make the order check below meaningless.
    const auto result = nlohmann::ordered_json::parse(shown.Output);
    EXPECT_EQ(result["ok"], true);
    EXPECT_EQ(result["file"], meeting);
    const auto& j = result["record"];
    std::vector<std::string> keys;
    for (auto& [key, value] : j.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"class", "StartTime", "EndTime", "LocationInfo"}));
    EXPECT_EQ(j["class"], "Orvanto.XR.MeetingInfo");
    EXPECT_EQ(j["StartTime"]["ticks"], 637134732000000000LL);
    EXPECT_EQ(j["StartTime"]["offsetMinutes"], 60);
    // The ticks stand for 11:00 UTC, and the 60 minutes of offset bring that to 12:00 local time.
    // The seven decimals are the 100 ns resolution of a tick.
    EXPECT_EQ(j["StartTime"]["local"], "2020-01-01T12:00:00.0000000+01:00");
    EXPECT_EQ(j["EndTime"]["ticks"], 637134786000000000LL);
    EXPECT_EQ(j["LocationInfo"], nlohmann::ordered_json::parse(
                                     R"({"Longitude":1.0,"Latitude":2.0,"HorizontalAccuracy":3.0,"VerticalAccuracy":4.5})"));

    auto info = File("save.dat");
    ASSERT_EQ(Peer("write-info - /d/abc 7 " + ShellQuote(info)).Status, 0);
    auto infoJson = nlohmann::ordered_json::parse(Tool("show --json " + ShellQuote(info)).Output)["record"];
    // Comparing the dumped text also fixes the member order, and shows that the absent name is
    // printed as null instead of being dropped.
    EXPECT_EQ(infoJson.dump(),
              R"({"class":"Orvanto.XR.AssetBundleInfo","AssetBundleName":null,"FilePath":"/d/abc","AssetVersion":7})");

    auto text = Tool("show " + ShellQuote(info));
    EXPECT_EQ(text.Output, "Orvanto.XR.AssetBundleInfo\n  AssetBundleName: null\n  FilePath: \"/d/abc\"\n  AssetVersion: 7\n");
}

TEST_F(RecordsToolTest, CheckAndShowRefuseWhatIsNotARecordFile) {
    auto good = File("good.dat");
    ASSERT_EQ(Peer("write-info abc /d/abc 2 " + ShellQuote(good)).Status, 0);
    // The whole file has to pass first, so that the cut alone explains the failure below.
    EXPECT_EQ(Tool("check " + ShellQuote(good)).Status, 0);

    auto cut = File("cut.dat");
    auto bytes = RecordTest::ReadFile(good);
    // The cut falls inside the class name. Its length byte sits at offset 98 and announces 26
    // bytes, the length of "Orvanto.XR.AssetBundleInfo", but only offset 99 is left. A change to
    // anything stored before the name, such as the assembly name, moves these numbers.
    bytes.resize(100);
    RecordTest::WriteFile(cut, bytes);
    auto text = File("text.dat");
    RecordTest::WriteFile(text, {'h', 'i', '\n'});
    struct Case {
        std::string file;
        std::string error;
    };
    // check finds a bad file (1) or cannot read one (2); show cannot use either (2).
    for (const auto& c :
         {Case{cut,
               cut + ": invalid record stream at byte 98: the length of a class name (26 bytes) is larger than the 1 bytes left"},
          Case{text, text + ": invalid record stream at byte 0: not a record stream"},
          Case{File("missing.dat"), File("missing.dat") + ": no such file"}}) {
        // The trailing space separates the command from the file argument, and the status check
        // below compares against the literal with that space.
        for (const char* command : {"check ", "show "}) {
            SCOPED_TRACE(command + c.file);
            auto r = Tool(command + ShellQuote(c.file));
            const bool unreadable = c.file == File("missing.dat");
            EXPECT_EQ(r.Status, std::string(command) == "check " && !unreadable ? 1 : 2);
            EXPECT_EQ(r.Output, "");
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test: the tool may add detail after the expected text, as long as it stays on the
            // one line.
            EXPECT_EQ(r.Error.rfind("orvanto-viewer records: " + c.error, 0), 0u) << r.Error;
            EXPECT_EQ(r.Error.find('\n'), r.Error.size() - 1) << "one line";
        }
    }
}

} // namespace
