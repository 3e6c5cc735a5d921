// The language table from file to label: the table cases, each byte-order mark, the first-start
// copy of the packaged table (kept once it exists), the packaged table missing, and the packaged
// table itself covering every localized label of the main scene in both languages.
#include "ui/localization_controller.h"

#include "platform/app/application.h"
#include "platform/app/resources.h"
#include "platform/async/main_thread_queue.h"
#include "platform/log/log.h"
#include "platform/scene/runtime.h"
#include "platform/ui/text.h"
#include "storage/text_files.h"
#include "tests/support/temp_folder.h"
#include "ui/localization_component.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

namespace {

namespace fs = std::filesystem;
using Platform::SystemLanguage;

// Fixture for tests that run the real controller against a device and a resources folder inside
// one temporary folder. A test first calls Device, then writes a working copy or a packaged table
// (or neither), then calls Start, which leaves Controller and Label set for the checks.
class Localization : public ::testing::Test {
protected:
    // Resources are looked up in a folder that does not exist until Packaged writes into it, so a
    // test that skips Packaged runs with no packaged table.
    void SetUp() override { Platform::Resources::SetRootFolder(m_Folder.File("resources")); }
    // Undoes the process-wide state: the listener, the resources root and the application's
    // configuration. Loops over cases also call it by hand before SetUp, so it has to stand being
    // run more than once per test.
    void TearDown() override {
        LocalizationController::OnLanguageLoaded().Remove(this);
        Platform::Resources::SetRootFolder("");
        Platform::Application::Reset();
    }

    // The path is worked out anew at each call from the current configuration, so Device must have
    // run before.
    std::string WorkingCopy() const {
        return (fs::path(Platform::Application::PersistentDataPath()) / "languages_ovtar_v1.csv").string();
    }

    void Device(SystemLanguage language) {
        Platform::DeviceProfile profile;
        profile.DeviceRoot = m_Folder.File("device");
        profile.Language = language;
        Platform::Application::Configure(profile);
    }
    // The folders come first because an ofstream does not create them. Opening truncates, so a
    // second call replaces the whole file, and the stream is a temporary that closes with the
    // statement, before Start reads the file. Binary mode keeps the CR and CR LF cases as written.
    void WriteFile(const std::string& path, std::string_view bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    void Packaged(std::string_view bytes) { WriteFile(m_Folder.File("resources/Languages/languages_ovtar_v1.csv"), bytes); }

    // A label with an authored text and a key, then the controller, then the run to its end.
    void Start(const std::string& key = "k") {
        // Added before the controller exists, so that an announcement made early in the load is
        // counted too. The owner `this` is the handle by which TearDown removes it.
        LocalizationController::OnLanguageLoaded().Add(this, [this](Platform::SceneObject* sender, const EventArgsBase*) {
            ++m_Raised;
            m_Sender = sender;
        });
        Platform::SceneObject& object = m_Runtime.ActiveScene().CreateObject("Label");
        // The object stays inactive while it is put together: Key is assigned only after
        // AddComponent has returned, and the component must not start with an unset key.
        object.SetActive(false);
        Label = &object.AddComponent<Platform::Text>();
        Label->SetText("authored");
        object.AddComponent<LocalizationComponent>().Key = key;
        object.SetActive(true); // brings the controller into being
        Controller = m_Runtime.ActiveScene().FindObjectOfType<LocalizationController>();
        ASSERT_NE(Controller, nullptr);
        // A steady clock, so that a change of the system time can neither cut the wait short nor
        // stretch it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The load needs the main thread's queue to be served, and no frame loop does so here. The
        // loop waits in steps of 5 ms; a load that hangs ends it after ten seconds and fails the
        // check below.
        while (Controller->IsLoading() && std::chrono::steady_clock::now() < deadline)
            Platform::MainThreadQueue::Instance().RunOne(std::chrono::milliseconds(5));
        // A fatal failure in a helper returns from the helper only, which is why the callers wrap
        // Start in ASSERT_NO_FATAL_FAILURE.
        ASSERT_FALSE(Controller->IsLoading());
    }

    // Declared first and so destroyed last: the runtime and the log capture are gone before their
    // files are removed.
    TestSupport::TempFolder m_Folder;
    Platform::Runtime m_Runtime;
    Platform::ScopedLogCapture m_Log;
    // Controller and Label point to components the scene owns. They dangle once the scene's
    // objects are destroyed, until the next Start sets them again.
    LocalizationController* Controller = nullptr;
    Platform::Text* Label = nullptr;
    // Start does not set this back to zero; a test that starts twice and checks the count must do
    // so itself.
    int m_Raised = 0;
    Platform::SceneObject* m_Sender = nullptr;
};

// One working copy and device language, with the outcome expected of the load.
struct TableCase {
    const char* Name;
    const char* Table;
    SystemLanguage Language;
    // Nothing: the load fails (not initialised, nothing raised, the label authored).
    std::optional<std::string> Label;
    // Only the presence of the message is checked; an empty string skips the check and does not
    // claim a silent log.
    const char* Logged; // a message the run logs, or ""
};

// Each table is written straight to the working copy and nothing is packaged, so the cases test
// parsing and the choice of language without the first-start copy.
TEST_F(Localization, TableCases) {
    const TableCase cases[] = {
        {"header only", "Key;English;Czech\n", SystemLanguage::English, "authored", "Localization file is empty!"},
        {"empty English column keeps the authored text", "h\nk;;Czech text\n", SystemLanguage::English, "authored", ""},
        {"empty English column, Czech device", "h\nk;;Czech text\n", SystemLanguage::Czech, "Czech text", ""},
        {"four fields, English", "h\nk;en;cs;extra\n", SystemLanguage::English, "en", ""},
        {"four fields, Czech", "h\nk;en;cs;extra\n", SystemLanguage::Czech, "cs", ""},
        {"no Czech column, English", "h\nk;en\n", SystemLanguage::English, "en", ""},
        {"no Czech column, Czech", "h\nk;en\n", SystemLanguage::Czech, std::nullopt, "line 2: no field 2"},
        {"semicolon cuts the text", "h\nk;one;two;three\n", SystemLanguage::English, "one", ""},
        {"semicolon: the rest is the Czech text", "h\nk;one;two;three\n", SystemLanguage::Czech, "two", ""},
        {"blank line between entries", "h\na;1;2\n\nk;3;4\n", SystemLanguage::English, std::nullopt,
         "line 3: no field 1 (blank line)"},
        {"repeated key", "h\nk;1;2\nk;3;4\n", SystemLanguage::English, std::nullopt, "the key \"k\" is already in the table"},
        {"Slovak device reads English", "h\nk;en;cs\n", SystemLanguage::Slovak, "en", ""},
        {"CR line ends, no final break", "h\rx;1;2\rk;en;cs", SystemLanguage::Czech, "cs", ""},
        {"CR LF line ends", "h\r\nk;en;cs\r\n", SystemLanguage::English, "en", ""},
        {"keys are case-sensitive", "h\nK;en;cs\n", SystemLanguage::English, "authored", ""},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets the state of a new test while the runtime and the temporary folder stay
        // the same. The listener goes first, before the objects of the last case are destroyed.
        TearDown();
        // The messages and the count of the last case would otherwise satisfy or break the checks
        // of this one.
        m_Log.Clear();
        m_Raised = 0;
        // Clears the old label and controller away, so that the look-up in Start finds the
        // controller of this case.
        m_Runtime.ActiveScene().ForEachObject([&](Platform::SceneObject& o) { m_Runtime.ActiveScene().DestroyImmediate(o); });
        fs::remove_all(m_Folder.File("device"));
        SetUp();
        Device(c.Language);
        WriteFile(WorkingCopy(), c.Table);
        // A load that does not end returns from the whole test, so the cases after it do not run.
        ASSERT_NO_FATAL_FAILURE(Start());
        EXPECT_EQ(Controller->IsInitialized, c.Label.has_value());
        EXPECT_EQ(m_Raised, c.Label ? 1 : 0);
        EXPECT_EQ(Label->GetText(), c.Label.value_or("authored"));
        if (*c.Logged) {
            EXPECT_TRUE(m_Log.Contains(c.Logged)) << ::testing::PrintToString(m_Log.Lines());
        }
        // m_Sender is not cleared between cases. After a failed load it may still hold an object
        // of an earlier case, so it is compared only where an announcement is expected.
        if (c.Label) {
            EXPECT_EQ(m_Sender, &Controller->GameObject());
        }
    }
}

TEST_F(Localization, FirstStartCopiesThePackagedTableAndASecondStartKeepsTheCopy) {
    Device(SystemLanguage::Czech);
    Packaged("Key;English;Czech\nk;Menu;Nabídka\n");
    // Guards the premise: a copy found later can only have been made by this start.
    ASSERT_FALSE(fs::exists(WorkingCopy()));
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(Label->GetText(), "Nabídka");
    // Read as raw bytes, because a mark or changed line ends would not show in the label.
    std::ifstream copy(WorkingCopy(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "Key;English;Czech\nk;Menu;Nabídka\n")
        << "unchanged, no BOM";

    // A user's (or an older version's) copy stays, whatever the package now holds.
    WriteFile(WorkingCopy(), "h\nk;mine;moje\n");
    // The packaged text differs from both the first table and the user's, so "moje" on the label
    // can only come from the kept working copy.
    Packaged("h\nk;new;nové\n");
    m_Runtime.ActiveScene().ForEachObject([&](Platform::SceneObject& o) { m_Runtime.ActiveScene().DestroyImmediate(o); });
    // Start adds the listener again under the same owner, so the one from the first start is taken
    // off before.
    LocalizationController::OnLanguageLoaded().Remove(this);
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(Label->GetText(), "moje");
}

TEST_F(Localization, AMarkedOrUtf16PackagedTableIsCopiedAsUtf8WithoutAMark) {
    const std::string want = "Key;English;Czech\nk;Menu;Nabídka\n";
    // The mark FF FE, then each unit with its low byte first: 'K' (U+004B) becomes 4B 00 and 'í'
    // (U+00ED) becomes ED 00.
    std::string utf16le = "\xFF\xFE";
    for (char16_t c : std::u16string(u"Key;English;Czech\nk;Menu;Nabídka\n")) {
        utf16le += static_cast<char>(c & 0xFF);
        utf16le += static_cast<char>(c >> 8);
    }
    for (const auto& [name, packaged] : {std::pair<std::string, std::string>{"UTF-8 with a mark", "\xEF\xBB\xBF" + want},
                                         std::pair<std::string, std::string>{"UTF-16 LE", utf16le}}) {
        SCOPED_TRACE(name);
        TearDown();
        m_Runtime.ActiveScene().ForEachObject([&](Platform::SceneObject& o) { m_Runtime.ActiveScene().DestroyImmediate(o); });
        // An existing working copy is kept, so without this the second case would read the copy of
        // the first and pass without decoding its own table.
        fs::remove_all(m_Folder.File("device"));
        SetUp();
        Device(SystemLanguage::Czech);
        Packaged(packaged);
        ASSERT_NO_FATAL_FAILURE(Start());
        EXPECT_EQ(Label->GetText(), "Nabídka");
        std::ifstream copy(WorkingCopy(), std::ios::binary);
        // Both encodings must end in the same bytes, and `want` starts with 'K', so a mark left in
        // place fails the comparison.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), want);
    }
}

// Packaged is not called, so there is nothing to copy. Unlike a malformed table, a missing one
// counts as a finished load: the controller is initialised, listeners are told once and labels
// keep their authored text.
TEST_F(Localization, PackagedTableMissingWritesAnEmptyCopyAndStillAnnounces) {
    Device(SystemLanguage::English);
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(m_Log.Contains("file not exist Languages/languages_ovtar_v1"));
    EXPECT_TRUE(m_Log.Contains("Localization file is empty!"));
    EXPECT_TRUE(fs::exists(WorkingCopy()));
    EXPECT_EQ(fs::file_size(WorkingCopy()), 0u);
    EXPECT_TRUE(Controller->IsInitialized);
    EXPECT_EQ(m_Raised, 1);
    EXPECT_EQ(Label->GetText(), "authored");
}

TEST_F(Localization, LabelsCreatedLaterSetTheirTextAtOnceAndALabelWithoutTextSaysSo) {
    Device(SystemLanguage::English);
    WriteFile(WorkingCopy(), "h\nk;loaded;načteno\n");
    ASSERT_NO_FATAL_FAILURE(Start());
    Platform::SceneObject& late = m_Runtime.ActiveScene().CreateObject("Late");
    // Inactive until the key is set, as in Start.
    late.SetActive(false);
    auto& text = late.AddComponent<Platform::Text>();
    late.AddComponent<LocalizationComponent>().Key = "k";
    late.SetActive(true);
    // No frame and no queued task runs between the activation and this check, so the text has to
    // be set by the activation itself.
    EXPECT_EQ(text.GetText(), "loaded");

    Platform::SceneObject& bare = m_Runtime.ActiveScene().CreateObject("Bare");
    // The object is already active and has no Text, so the message must come during AddComponent;
    // it ends with the object's name.
    bare.AddComponent<LocalizationComponent>();
    EXPECT_TRUE(m_Log.Contains("LocalizationComponent text not found!! - Bare"));
}

TEST(LanguageTableText, ByteOrderMarksChooseTheEncoding) {
    // The clef U+1D11E lies beyond the 16-bit range: two units in UTF-16 (D834 DD1E), one in
    // UTF-32 and four bytes in UTF-8. A decoder that takes each UTF-16 unit for a character fails
    // on it.
    const std::string want = "Key;English;Czech\nk;a;Nabídka 𝄞\n";
    std::u16string utf16 = u"Key;English;Czech\nk;a;Nabídka 𝄞\n";
    std::u32string utf32 = U"Key;English;Czech\nk;a;Nabídka 𝄞\n";
    // Gives the mark and the text in the byte order asked for: 'K' is 00 4B with `big` and 4B 00
    // without.
    auto bytes16 = [&](bool big) {
        std::vector<std::uint8_t> b = big ? std::vector<std::uint8_t>{0xFE, 0xFF} : std::vector<std::uint8_t>{0xFF, 0xFE};
        for (char16_t c : utf16) {
            const std::uint8_t hi = static_cast<std::uint8_t>(c >> 8), lo = static_cast<std::uint8_t>(c & 0xFF);
            b.push_back(big ? hi : lo);
            b.push_back(big ? lo : hi);
        }
        return b;
    };
    // The shift picks the byte: with `big` it runs 24, 16, 8, 0, without it 0, 8, 16, 24. The
    // little-endian mark FF FE 00 00 begins with the UTF-16 mark FF FE, so a decoder that tries
    // the shorter one first fails this case.
    auto bytes32 = [&](bool big) {
        std::vector<std::uint8_t> b =
            big ? std::vector<std::uint8_t>{0, 0, 0xFE, 0xFF} : std::vector<std::uint8_t>{0xFF, 0xFE, 0, 0};
        for (char32_t c : utf32)
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(c >> (8 * (big ? 3 - i : i))));
        return b;
    };
    std::vector<std::uint8_t> utf8{0xEF, 0xBB, 0xBF};
    utf8.insert(utf8.end(), want.begin(), want.end());
    const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
        {"UTF-8", utf8},
        {"UTF-16 LE", bytes16(false)},
        {"UTF-16 BE", bytes16(true)},
        {"UTF-32 LE", bytes32(false)},
        {"UTF-32 BE", bytes32(true)},
        {"no mark", std::vector<std::uint8_t>(want.begin(), want.end())}};
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const std::string text = TextFiles::DecodeToUtf8(bytes);
        EXPECT_EQ(text, want);
        // Column 2 is the Czech text; the look-up also shows that no mark has stuck to the text
        // and upset the parsing.
        EXPECT_EQ(TextFiles::ParseLanguageTable(text, 2, name).at("k"), "Nabídka 𝄞");
    }
    // Broken bytes become U+FFFD instead of invalid UTF-8 reaching labels and JSON output.
    EXPECT_EQ(TextFiles::DecodeToUtf8({'a', 0xC3, 'b', 0xFF}), "a\xEF\xBF\xBD"
                                                               "b\xEF\xBF\xBD");
    // After the mark FF FE come 61 00, the letter 'a', and 00 D8, the high surrogate D800 with no
    // low one after it. That half pair becomes one U+FFFD, EF BF BD in UTF-8.
    EXPECT_EQ(TextFiles::DecodeToUtf8({0xFF, 0xFE, 'a', 0, 0x00, 0xD8}), "a\xEF\xBF\xBD") << "unpaired surrogate";
}

// Every localized label of the main scene has an English and a Czech text in the packaged table.
TEST(PackagedLanguageTable, CoversEveryLocalizedLabelOfTheMainScene) {
    // This test has no fixture to redirect the resources, so it reads the table the program is
    // packaged with.
    const auto table = Platform::Resources::LoadText("Languages/languages_ovtar_v1");
    ASSERT_TRUE(table);
    // One parse gives the texts of one column, so the table is read once for each language.
    const auto english = TextFiles::ParseLanguageTable(*table, 1, "packaged");
    const auto czech = TextFiles::ParseLanguageTable(*table, 2, "packaged");
    const auto scene = nlohmann::json::parse(*Platform::Resources::LoadText("scenes/main.scene"));
    // A set, so a key shared by several labels is checked and reported once.
    std::set<std::string> keys;
    // A std::function, because the lambda calls itself by name to go down the tree. Nodes without
    // components or children yield empty arrays.
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& node) {
        for (const auto& c : node.value("components", nlohmann::json::array()))
            if (c["type"] == "LocalizationComponent") keys.insert(c["Key"].get<std::string>());
        for (const auto& child : node.value("children", nlohmann::json::array())) walk(child);
    };
    for (const auto& root : scene) walk(root);
    // A floor against an empty pass: if the component type or the layout of the scene file
    // changed, the walk would find no keys and the loop over them would check nothing.
    ASSERT_GE(keys.size(), 20u);
    // The authored text is what an English device shows, also before the table has loaded.
    std::function<void(const nlohmann::json&)> authored = [&](const nlohmann::json& node) {
        // Both are gathered before the comparison, since the two components may stand in either
        // order on a node.
        std::string key, text;
        for (const auto& c : node.value("components", nlohmann::json::array())) {
            if (c["type"] == "LocalizationComponent") key = c["Key"];
            if (c["type"] == "Text") text = c.value("Text", "");
        }
        // Skips nodes with no localized label. A key the table lacks is left to the loop below,
        // which reports it without a look-up that would throw.
        if (!key.empty() && english.count(key)) {
            EXPECT_EQ(text, english.at(key)) << key;
        }
        for (const auto& child : node.value("children", nlohmann::json::array())) authored(child);
    };
    for (const auto& root : scene) authored(root);
    for (const std::string& key : keys) {
        // The count comes first because at() throws for a missing key; a missing and an empty text
        // are failures alike.
        EXPECT_FALSE(english.count(key) == 0 || english.at(key).empty()) << key;
        EXPECT_FALSE(czech.count(key) == 0 || czech.at(key).empty()) << key;
    }
    EXPECT_EQ(czech.at("menu"), "Nabídka");
    EXPECT_EQ(czech.at("menu_reset"), "Obnovit sledování");
    // The rotate-and-scale hint names the gestures the editing handler reads: a one-finger drag
    // sideways turns, two fingers pinching scale.
    EXPECT_NE(english.at("scale_rotate_text").find("one finger"), std::string::npos);
    EXPECT_NE(english.at("scale_rotate_text").find("pinch"), std::string::npos);
    EXPECT_NE(czech.at("scale_rotate_text").find("jednoho prstu"), std::string::npos);
    // Equal to npos, unlike the checks above: this phrase must be absent, because it tells the
    // user to turn the model with two fingers.
    EXPECT_EQ(czech.at("scale_rotate_text").find("dvou prstů ji otočíte"), std::string::npos);
}

} // namespace
