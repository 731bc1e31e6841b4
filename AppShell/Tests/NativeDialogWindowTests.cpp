// The native dialog on a display (run under xvfb-run): the message box opens and blocks its caller
// until a key closes it. The box runs its own event loop on its own X connection, so another
// process sends the key: it waits for the box's window, focuses it and presses Return through the X
// test extension (xdotool), which chooses the default button "Ok". That process is started before
// the box, from the same thread: the box forks a process of its own to show itself, and a child
// forked while another thread of an instrumented program forks too can start with the sanitizer's
// allocator held by a thread it does not have, and never show its window. The box's title is a UTF-8
// property that xdotool's name search does not read, so the window is found in the window tree
// (xwininfo). The box draws its text in the X server's core fonts (xfonts-base); without them it
// cannot be shown.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "AppShell/NativeDialog.h"
#include "Platform/Shell/ShellDesktop.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    std::string g_DialogWindowLog;
    bool DialogWindowCaptureLog(int, const char* format, va_list args)
    {
        char line[1024];
        std::vsnprintf(line, sizeof line, format, args);
        g_DialogWindowLog += line;
        return false;
    }
}

TEST(NativeDialogWindowTest, TheMessageBoxBlocksUntilAnXKeyEventClosesIt)
{
    if (std::system("command -v xdotool >/dev/null 2>&1 && command -v xwininfo >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool or xwininfo is not installed (scripts/setup.sh installs them)";
    ASSERT_TRUE(ShellDisplayExists()) << "runs under xvfb-run";
    int closerStatus = -1;
    // Up to 60 s for the window (a loaded two-core machine starts the box slowly); the key goes to
    // the focused window through XTest. A box that never shows or does not close is ended by
    // stopping the test's other children (the box runs in one), so that the test fails instead of
    // waiting for ever.
    const std::string script =
        "for i in $(seq 300); do "
        "id=$(xwininfo -root -tree | awk '$2 == \"\\\"Debug\\\":\" { print $1; exit }'); "
        "if [ -n \"$id\" ] && timeout 10 xdotool windowfocus --sync \"$id\" sleep 0.2 key Return; then exit 0; fi; "
        "sleep 0.2; done; "
        "for child in $(pgrep -P " + std::to_string(getpid()) + "); do [ \"$child\" != \"$$\" ] && kill \"$child\"; done; exit 1";
    FILE* closer = popen(script.c_str(), "w");
    ASSERT_NE(nullptr, closer) << "the key's sender could not be started";
    g_DialogWindowLog.clear();
    SetLogPrintHook(&DialogWindowCaptureLog);
    int pumps = 0;
    static int* s_Pumps = nullptr;
    s_Pumps = &pumps;
    ShowNativeDialog("You can attach a native debugger now if you want", [] { ++*s_Pumps; });
    SetLogPrintHook(nullptr);
    closerStatus = pclose(closer);
    EXPECT_EQ(0, closerStatus) << "the box's window was found and sent the key";
    EXPECT_EQ(1, pumps);
    EXPECT_EQ(std::string::npos, g_DialogWindowLog.find("[Ok]")) << "shown, not logged: " << g_DialogWindowLog;
}
