// The `orvanto-viewer records` tool against the main app's serializer: what it writes mono reads,
// what mono writes it shows and checks, and anything else gets one line of error and status 1.

#include "tests/storage/record_test_util.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sys/wait.h>

namespace {

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class RecordsToolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_Folder = new RecordTest::ScratchFolder();
        s_Peer = s_Folder->File("ViewerRecordLib.exe");
        auto built = Shell("mcs -nologo -out:" + Quote(s_Peer) + " " + Quote(ORVANTO_SOURCE_DIR "/tests/interop/record_peer.cs"));
        if (built.status != 0) s_Problem = "mcs failed (install mono-mcs): " + built.out + built.err;
        if (!std::filesystem::exists(k_Tool)) s_Problem = std::string("build orvanto-viewer first: ") + k_Tool;
    }
    static void TearDownTestSuite() { delete s_Folder; }
    void SetUp() override { ASSERT_EQ(s_Problem, ""); }

    static RunResult Shell(const std::string& command) {
        auto errFile = s_Folder->File("stderr.txt");
        RunResult r{-1, {}, {}};
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>" + Quote(errFile)).c_str(), "r"), ::pclose);
        if (!pipe) return r;
        std::array<char, 4096> buffer{};
        while (auto n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) r.out.append(buffer.data(), n);
        int raw = ::pclose(pipe.release());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        auto err = RecordTest::ReadFile(errFile);
        r.err.assign(err.begin(), err.end());
        return r;
    }
    static RunResult Tool(const std::string& args) { return Shell(Quote(k_Tool) + " records " + args); }
    static RunResult Peer(const std::string& args) { return Shell("mono " + Quote(s_Peer) + " " + args); }
    static std::string File(const std::string& name) { return s_Folder->File(name); }

    static constexpr const char* k_Tool = ORVANTO_BINARY_DIR "/app/orvanto-viewer";
    static inline RecordTest::ScratchFolder* s_Folder = nullptr;
    static inline std::string s_Peer;
    static inline std::string s_Problem;
};

TEST_F(RecordsToolTest, WriteInfoIsWhatTheMainAppReadsAndWrites) {
    auto ours = File("ours.dat");
    auto wrote = Tool("write-info --name abc --path /d/abc --version 2 " + Quote(ours));
    ASSERT_EQ(wrote.status, 0) << wrote.err;
    EXPECT_EQ(Peer("read " + Quote(ours)).out, "AssetBundleInfo \"abc\" \"/d/abc\" 2\n");

    auto theirs = File("theirs.dat");
    ASSERT_EQ(Peer("write-info abc /d/abc 2 " + Quote(theirs)).status, 0);
    EXPECT_EQ(RecordTest::ReadFile(ours), RecordTest::ReadFile(theirs));

    auto absent = File("absent.dat");
    ASSERT_EQ(Tool("write-info --path /d/abc --version 2 " + Quote(absent)).status, 0);
    EXPECT_EQ(Peer("read " + Quote(absent)).out, "AssetBundleInfo null \"/d/abc\" 2\n");
}

TEST_F(RecordsToolTest, ShowJsonGivesClassThenMembers) {
    auto meeting = File("meeting.info");
    ASSERT_EQ(Peer("write-meeting 637134732000000000 60 637134786000000000 60 1 2 3 4.5 " + Quote(meeting)).status, 0);
    auto shown = Tool("show --json " + Quote(meeting));
    ASSERT_EQ(shown.status, 0) << shown.err;
    ASSERT_EQ(shown.out.find('\n'), shown.out.size() - 1) << "one line";
    const auto result = nlohmann::ordered_json::parse(shown.out);
    EXPECT_EQ(result["ok"], true);
    EXPECT_EQ(result["file"], meeting);
    const auto& j = result["record"];
    std::vector<std::string> keys;
    for (auto& [key, value] : j.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"class", "StartTime", "EndTime", "LocationInfo"}));
    EXPECT_EQ(j["class"], "Orvanto.XR.MeetingInfo");
    EXPECT_EQ(j["StartTime"]["ticks"], 637134732000000000LL);
    EXPECT_EQ(j["StartTime"]["offsetMinutes"], 60);
    EXPECT_EQ(j["StartTime"]["local"], "2020-01-01T12:00:00.0000000+01:00");
    EXPECT_EQ(j["EndTime"]["ticks"], 637134786000000000LL);
    EXPECT_EQ(j["LocationInfo"], nlohmann::ordered_json::parse(
                                     R"({"Longitude":1.0,"Latitude":2.0,"HorizontalAccuracy":3.0,"VerticalAccuracy":4.5})"));

    auto info = File("save.dat");
    ASSERT_EQ(Peer("write-info - /d/abc 7 " + Quote(info)).status, 0);
    auto infoJson = nlohmann::ordered_json::parse(Tool("show --json " + Quote(info)).out)["record"];
    EXPECT_EQ(infoJson.dump(),
              R"({"class":"Orvanto.XR.AssetBundleInfo","AssetBundleName":null,"FilePath":"/d/abc","AssetVersion":7})");

    auto text = Tool("show " + Quote(info));
    EXPECT_EQ(text.out, "Orvanto.XR.AssetBundleInfo\n  AssetBundleName: null\n  FilePath: \"/d/abc\"\n  AssetVersion: 7\n");
}

TEST_F(RecordsToolTest, CheckAndShowRefuseWhatIsNotARecordFile) {
    auto good = File("good.dat");
    ASSERT_EQ(Peer("write-info abc /d/abc 2 " + Quote(good)).status, 0);
    EXPECT_EQ(Tool("check " + Quote(good)).status, 0);

    auto cut = File("cut.dat");
    auto bytes = RecordTest::ReadFile(good);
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
        for (const char* command : {"check ", "show "}) {
            SCOPED_TRACE(command + c.file);
            auto r = Tool(command + Quote(c.file));
            const bool unreadable = c.file == File("missing.dat");
            EXPECT_EQ(r.status, std::string(command) == "check " && !unreadable ? 1 : 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err.rfind("orvanto-viewer records: " + c.error, 0), 0u) << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
        }
    }
}

} // namespace
