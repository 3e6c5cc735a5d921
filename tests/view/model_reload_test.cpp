// `orvanto-viewer view MODEL` on a virtual display, while the test rewrites the model's file as
// an author exporting again would: a broken export shows its error on the phone's screen (a
// banner) and in the log and changes nothing else; the next good one is handed over again and
// placed where the first one stood; a file dropped onto the window that is not a model is
// refused on the banner too.
#include "tests/support/box_model.h"
#include "tests/support/run_viewer.h"
#include "tests/support/temp_folder.h"

#include "platform/graphics/image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using TestSupport::ShellQuote;
using TestSupport::TempFolder;

// Waits (up to `seconds` of real time) until the file holds `text`.
bool WaitFor(const TempFolder& folder, const std::string& file, const std::string& text, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (folder.Read(file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Pixels of the picture where `test` holds, in the rows from `top` to `bottom` (shares of the height).
template <class Test>
std::size_t Count(const Platform::Graphics::Image& picture, double top, double bottom, Test test) {
    std::size_t n = 0;
    for (int y = static_cast<int>(top * picture.Height); y < static_cast<int>(bottom * picture.Height); ++y)
        for (int x = 0; x < picture.Width; ++x) n += test(picture.At(x, y)) ? 1 : 0;
    return n;
}

TEST(ModelReload, ARewrittenModelIsReloadedAndPlacedAgainWhereItStood) {
    if (std::system("command -v Xvfb > /dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed (Debian's xvfb)";
    TempFolder folder;
    TestSupport::WriteBoxModel(folder, "Crate");                                     // green
    TestSupport::WriteBoxModel(folder, "Crate", {0.1, 0.1, 0.9, 1.0}, "Crate.blue"); // the next export
    folder.Write("notes.txt", "not a model");
    // The user places the box; a text file dropped onto the window a second later says (by its
    // refusal) that the click is behind; late on it is dropped again; then the window closes.
    folder.Write("session.json", R"([{"time": 2.0, "do": "click", "world": [0, 0, 0.5]},
                                     {"time": 3.0, "do": "drop", "file": "notes.txt"},
                                     {"time": 16.0, "do": "drop", "file": "notes.txt"},
                                     {"time": 17.0, "do": "close"}])");
    const std::string view = TestSupport::ViewerProgram() + " view " + ShellQuote(folder.File("Crate.gltf")) + " --script " +
                             ShellQuote(folder.File("session.json")) + " --screenshot " + ShellQuote(folder.File("last.png"));
    // The viewer in the background, paced in real time, so that the test can change its file; on
    // a display of its own that Xvfb picks itself (-displayfd), so that no other test's display
    // is taken.
    const std::string script = "Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> display.txt 2> /dev/null & xvfb=$!\n"
                               "for i in $(seq 100); do [ -s display.txt ] && break; sleep 0.1; done\n"
                               "DISPLAY=:$(cat display.txt) " +
                               view + " > out.txt 2>&1\necho exit=$? >> out.txt\nkill $xvfb\n";
    folder.Write("session.sh", script);
    std::FILE* session = ::popen(("cd " + ShellQuote(folder.Path().string()) + " && sh session.sh").c_str(), "r");
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(WaitFor(folder, "out.txt", "view: " + folder.File("Crate.gltf") + ": 1 node, 12 triangles", 60))
        << folder.Read("out.txt");
    // Placed at 2 s of the viewer's clock, which a slow machine keeps behind real time.
    ASSERT_TRUE(WaitFor(folder, "out.txt", "notes.txt: not a .glb or .gltf model", 60)) << folder.Read("out.txt");

    // A broken export: the error, and the green box stays.
    folder.Write("Crate.gltf", R"({"asset": {"version": "2.0"}, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 3}]})");
    EXPECT_TRUE(WaitFor(folder, "out.txt", "view: the model does not load: " + folder.File("Crate.gltf") + ":", 15))
        << folder.Read("out.txt");
    // The good one, written whole and renamed over it as exporters do.
    fs::rename(folder.Path() / "Crate.blue.gltf", folder.Path() / "Crate.gltf");
    EXPECT_TRUE(WaitFor(folder, "out.txt", "view: placed again where it stood", 20)) << folder.Read("out.txt");
    ::pclose(session);
    const std::string out = folder.Read("out.txt");
    EXPECT_THAT(out, HasSubstr("exit=0"));
    EXPECT_THAT(out, HasSubstr("E: <color=red>The model does not load: "));
    EXPECT_THAT(out, HasSubstr("\"Crate - ver. 2\""));
    EXPECT_THAT(out, HasSubstr("notes.txt: not a .glb or .gltf model"));

    // Where it stood, and where the new one stands at the end.
    std::smatch stood, stands;
    ASSERT_TRUE(
        std::regex_search(out, stood, std::regex("placed again where it stood, at \\(([-0-9.]+), ([-0-9.]+), ([-0-9.]+)\\)")));
    ASSERT_TRUE(std::regex_search(out, stands,
                                  std::regex("presentation: \\*\\*/Box position \\(([-0-9.e]+), ([-0-9.e]+), ([-0-9.e]+)\\)")))
        << out;
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(std::stod(stands[i]), std::stod(stood[i]), 0.02) << i;

    // The last picture: the blue box, and the banner across the top saying what was wrong.
    const auto picture = Platform::Graphics::LoadPicture(folder.Path() / "last.png");
    const auto blue = [](const std::uint8_t* p) { return p[2] > p[0] + 40 && p[2] > p[1] + 40; };
    const auto green = [](const std::uint8_t* p) { return p[1] > p[0] + 50 && p[1] > p[2] + 50; };
    const auto banner = [](const std::uint8_t* p) { return p[0] > 150 && p[1] < 60 && p[2] < 60; };
    EXPECT_GT(Count(picture, 0.2, 0.9, blue), 500u);
    EXPECT_EQ(Count(picture, 0.0, 1.0, green), 0u);
    EXPECT_GT(Count(picture, 0.0, 0.35, banner), 2000u);
}

} // namespace
