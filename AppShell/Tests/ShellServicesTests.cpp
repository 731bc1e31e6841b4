// The shell's small platform services without a display: the native dialog logs and takes its
// default button, the clipboard, URL parsing, the web view's pause and error page, and the system
// font lookup over the installed font files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "AppShell/DeviceInfo.h"
#include "AppShell/NativeDialog.h"
#include "AppShell/PlatformServices.h"
#include "AppShell/SystemFonts.h"
#include "AppShell/WebViewController.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // The capture hook is a plain function with no object behind it, so the text it gathers lives
    // in this global. It holds everything logged since the latest HeadlessLog was constructed.
    std::string g_ShellServicesLog;
    // Formats each message into a fixed buffer and appends it. vsnprintf cuts a message longer
    // than 1023 characters, so a test should not search for text beyond that point.
    bool ShellServicesCaptureLog(int, const char* format, va_list args)
    {
        char line[1024];
        std::vsnprintf(line, sizeof line, format, args);
        g_ShellServicesLog += line;
        return false;
    }

    // Captures the log for the life of the scope, with no display to show anything on.
    struct HeadlessLog
    {
        // Clears the old text before installing the hook, so a test sees only its own messages.
        // The display variables are unset for the whole process and stay unset after the scope
        // ends.
        HeadlessLog()
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            g_ShellServicesLog.clear();
            SetLogPrintHook(&ShellServicesCaptureLog);
        }
        // Unhooks the capture but leaves the gathered text in place until the next HeadlessLog.
        ~HeadlessLog() { SetLogPrintHook(nullptr); }
    };

    int g_DialogPumps = 0;
    void CountDialogPump() { ++g_DialogPumps; }

    // The web view's outside, recorded.
    std::string g_WebEvents;
    // Read at the moment of each open, so a test sets it before calling Load.
    bool g_WebOpenFails = false;
    // Records the address before deciding the outcome, so a failed open appears in the events too.
    // The error text is written only on failure.
    bool RecordWebOpen(const char* url, std::string& error)
    {
        g_WebEvents += std::string("open ") + url + ";";
        if (g_WebOpenFails)
            error = "no handler for the address";
        return !g_WebOpenFails;
    }
    void RecordWebPause(bool paused) { g_WebEvents += paused ? "pause;" : "resume;"; }
    // Starts a new record as well as making the hooks: calling it again discards the events of any
    // earlier view.
    WebViewHooks RecordingWebHooks()
    {
        g_WebEvents.clear();
        WebViewHooks hooks;
        hooks.open = &RecordWebOpen;
        hooks.setPlayerPaused = &RecordWebPause;
        return hooks;
    }

    const char* const kFontFolder = "/usr/share/fonts";
    const char* const kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
}

TEST(NativeDialogTest, HeadlessTheDialogLogsItsTextAndTakesTheDefaultButtonAtOnce)
{
    HeadlessLog log;
    g_DialogPumps = 0;
    ShowNativeDialog("You can attach a native debugger now if you want", &CountDialogPump);
    EXPECT_EQ(1, g_DialogPumps);
    EXPECT_NE(std::string::npos, g_ShellServicesLog.find("Debug: You can attach a native debugger now if you want [Ok]")) << g_ShellServicesLog;
    ShowNativeDialog(nullptr, nullptr);  // no message, no pump: still returns
}

// The first check relies on nothing earlier in the process having set the clipboard text. The
// two-byte UTF-8 character must come back byte for byte, and setting null empties the text.
TEST(ClipboardTest, HeadlessTheProcessKeepsTheTextAndAnEmptyClipboardAnswersEmpty)
{
    EXPECT_EQ("", GetSystemCopyBuffer());
    SetSystemCopyBuffer("copied \xC3\xA9");
    EXPECT_EQ("copied \xC3\xA9", GetSystemCopyBuffer());
    SetSystemCopyBuffer(nullptr);
    EXPECT_EQ("", GetSystemCopyBuffer());
}

TEST(OpenURLTest, OnlyTextsWithASchemeAreHandedToTheDesktop)
{
    struct Case
    {
        const char* url;
        bool openable;
    } cases[] = {
        {"https://example.com/a?b=c", true}, {"mailto:a@b.c", true}, {"x-app+v1.2:go", true}, {"", false},
        {"example.com", false},             {"1http://x", false},   {"http:", false},          {":x", false},
        {"http://a b", false},               {"http://a\nb", false}, {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.openable, IsOpenableURL(c.url)) << (c.url ? c.url : "(null)");
    OpenURL("not a url");  // opens nothing, reports nothing
}

TEST(WebViewTest, LoadingPausesThePlayerAndCloseResumesIt)
{
    g_WebOpenFails = false;
    WebViewController view(RecordingWebHooks());
    EXPECT_FALSE(view.IsShown());
    view.Action();
    EXPECT_EQ("", g_WebEvents) << "closing what is not shown does nothing";
    view.Load("https://example.com/");
    EXPECT_TRUE(view.IsShown());
    view.Load("https://example.com/next");
    EXPECT_EQ("pause;open https://example.com/;open https://example.com/next;", g_WebEvents) << "paused once while shown";
    // Action closes the shown view and resumes the player once, although two addresses were
    // loaded.
    view.Action();
    EXPECT_FALSE(view.IsShown());
    EXPECT_EQ("pause;open https://example.com/;open https://example.com/next;resume;", g_WebEvents);
    {
        // Making these hooks empties the record, so the check below sees this view's events alone.
        // It is destroyed while still shown, and its destructor supplies the "resume;".
        WebViewController dropped(RecordingWebHooks());
        dropped.Load("https://example.com/");
    }
    EXPECT_EQ("pause;open https://example.com/;resume;", g_WebEvents) << "a viewer that goes away lets the player run";
}

TEST(WebViewTest, AFailedOpenShowsTheErrorPageAndLogsItsText)
{
    HeadlessLog log;
    g_WebOpenFails = true;
    WebViewController view(RecordingWebHooks());
    view.Load("https://example.com/");
    // The flag is shared by the tests, so it is put back as soon as the one failing open is done.
    g_WebOpenFails = false;
    const std::string page = "<html><center><font size=+5 color='red'>An error occurred:<br>no handler for the address</font></center></html>";
    EXPECT_EQ(page, view.ErrorPage());
    EXPECT_NE(std::string::npos, g_ShellServicesLog.find(page)) << g_ShellServicesLog;
    EXPECT_TRUE(view.IsShown()) << "the error page is on show until Close";
    view.Action();
    // A failed open still pauses the player, and the close that dismisses the error page resumes
    // it.
    EXPECT_EQ("pause;open https://example.com/;resume;", g_WebEvents);
    EXPECT_EQ("", view.ErrorPage());
}

TEST(SystemFontTest, TheFallbackFamiliesFindInstalledFacesInTheirOrder)
{
    if (!std::filesystem::exists(kDejaVuBold))
        GTEST_SKIP() << "the DejaVu fonts are not installed";
    const SystemFontCatalogue catalogue({kFontFolder});
    const char* const* list = FallbackFontListFor(nullptr);
    const char* const expected[] = {"Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC", "Apple SD Gothic Neo"};
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_STREQ(expected[i], list[i]);
        const SystemFontFace face = catalogue.Find(list[i], false, false);
        EXPECT_EQ(kSystemFontStandInFamily, face.familyName) << list[i];
        EXPECT_TRUE(std::filesystem::is_regular_file(face.path)) << list[i] << ": " << face.path;
        EXPECT_FALSE(face.bold);
        EXPECT_FALSE(face.italic);
    }
    // The traits pick the face; the regular face is the "Book" one, not the extra-light one.
    struct Case
    {
        bool bold, italic;
        const char* file;
    } cases[] = {{false, false, "DejaVuSans.ttf"}, {true, false, "DejaVuSans-Bold.ttf"}, {false, true, "DejaVuSans-Oblique.ttf"},
                 {true, true, "DejaVuSans-BoldOblique.ttf"}};
    for (const Case& c : cases)
    {
        // The lower-case name shows that families match without regard to case.
        const SystemFontFace face = catalogue.Find("dejavu sans", c.bold, c.italic);
        EXPECT_EQ(c.file, std::filesystem::path(face.path).filename().string()) << c.bold << c.italic;
        EXPECT_EQ(c.bold, face.bold);
        EXPECT_EQ(c.italic, face.italic);
        EXPECT_FALSE(face.fontName.empty());
    }
    const SystemFontFace missing = catalogue.Find("No Such Family", false, false);
    EXPECT_EQ("", missing.path) << "not installed: the caller goes on to its next family";
    EXPECT_EQ("", missing.familyName);
    EXPECT_FALSE(missing.bold);
}

TEST(SystemFontTest, AFamilyWithOnlyABoldFaceAnswersItForEveryRequest)
{
    if (!std::filesystem::exists(kDejaVuBold))
        GTEST_SKIP() << "the DejaVu fonts are not installed";
    char pattern[] = "/tmp/velto-fonts-XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern is a writable array and the folder name is
    // read only afterwards.
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string folder = pattern;
    // The upper-case extension checks that the folder scan accepts it as a font file too.
    std::filesystem::copy_file(kDejaVuBold, folder + "/OnlyBold.TTF");
    std::FILE* junk = std::fopen((folder + "/broken.ttf").c_str(), "w");
    ASSERT_NE(nullptr, junk);
    std::fputs("not a font", junk);
    std::fclose(junk);
    {
        const SystemFontCatalogue catalogue({folder, folder + "/missing"});
        ASSERT_EQ(1u, catalogue.Faces().size()) << "the damaged file and the missing folder are skipped";
        // The face reports its own traits, not the requested ones: asking for a regular face here
        // still returns bold as true.
        for (bool bold : {true, false})
        {
            const SystemFontFace face = catalogue.Find("DejaVu Sans", bold, false);
            EXPECT_EQ(folder + "/OnlyBold.TTF", face.path);
            EXPECT_TRUE(face.bold);
            EXPECT_EQ("Bold", face.styleName);
        }
    }
    std::filesystem::remove_all(folder);
}
