#include "platform/app/screen.h"

namespace Platform {

namespace {
struct ScreenState {
    int Width = 1080;
    int Height = 1920;
    int SleepTimeout = Screen::k_SystemSetting;
};
ScreenState g_screen;
} // namespace

int Screen::Width() { return g_screen.Width; }
int Screen::Height() { return g_screen.Height; }

void Screen::SetResolution(int width, int height) {
    // A screen has at least one pixel each way; callers divide by the width.
    g_screen.Width = width > 0 ? width : 1;
    g_screen.Height = height > 0 ? height : 1;
}

int Screen::SleepTimeout() { return g_screen.SleepTimeout; }
void Screen::SetSleepTimeout(int seconds) { g_screen.SleepTimeout = seconds; }
void Screen::Reset() { g_screen = ScreenState(); }

} // namespace Platform
