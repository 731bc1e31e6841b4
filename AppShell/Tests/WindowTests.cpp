// The player with a display: run under an X server (the test's command starts one with xvfb-run),
// the main display's surface is the SDL2 window's, drawn through EGL on X11. In the test's own
// process the device's clear of the back buffer reaches the window and reads back from it; the real
// player draws its frames into a window and saves the chosen one at the window's pixel size. The
// engine starts once per process, so this runs in a process of its own with one player.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "AppShell/DisplayManager.h"
#include "AppShell/Tests/ParticleSampleCheck.h"
#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Platform/EGL/EGLShell.h"
#include "PlatformDependent/rAziduZarezo/VeltoDisplays.h"
#include "PlatformDependent/rAziduZarezo/VeltoScreen.h"
#include "Runtime/Graphics/Screen/ScreenManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture/ImageDecoding.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/Color.h"

namespace
{
    WiredPlayer* s_WindowPlayer = nullptr;

    ShellWindowOptions WindowOptions()
    {
        ShellWindowOptions options;
        options.openWindow = true;
        options.title = "Velto window test";
        return options;
    }

    // One windowed player for this file's tests. Without an X server the tests fail: their command
    // starts one.
    class WindowedPlayerEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            if (!RunSelectsTestsOf({TestFileName(__FILE__)}))
                return;
            const char* display = std::getenv("DISPLAY");
            ASSERT_TRUE(display != nullptr && display[0] != '\0') << "no X server: run this test under xvfb-run";
            s_WindowPlayer = new WiredPlayer(VELTO_SAMPLE_BUNDLE, WindowOptions());
            ASSERT_TRUE(s_WindowPlayer->LaunchAndRunOneFrame());
        }
        void TearDown() override
        {
            if (s_WindowPlayer == nullptr)
                return;
            EXPECT_TRUE(s_WindowPlayer->Terminate());
            delete s_WindowPlayer;
            s_WindowPlayer = nullptr;
        }
    };
    ::testing::Environment* const s_WindowEnvironment = ::testing::AddGlobalTestEnvironment(new WindowedPlayerEnvironment);

    std::vector<uint8_t> ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
}

TEST(WindowSurfaceTest, TheBackBuffersClearIsShownInTheWindowAndReadsBack)
{
    ASSERT_NE(nullptr, s_WindowPlayer);
    ASSERT_TRUE(s_WindowPlayer->Application().HasWindow());
    ASSERT_TRUE(IsMainSurfaceInWindow());
    int width = 0, height = 0;
    ASSERT_TRUE(GetMainSurfaceSize(width, height));
    // The layer is the window's content area in pixels.
    EXPECT_EQ(width, int(s_WindowPlayer->Controller().MainSurface().systemW));
    EXPECT_EQ(height, int(s_WindowPlayer->Controller().MainSurface().systemH));

    GfxDevice& device = GetGfxDevice();
    RenderTargetSetup setup;
    setup.color[0] = device.GetBackBufferColorSurface();
    setup.depth = device.GetBackBufferDepthSurface();
    setup.colorCount = 1;
    device.SetRenderTargets(setup);
    const float blue[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    device.Clear(1, blue, 1.0f, 0);
    const int presents = s_WindowPlayer->Application().PresentCount();
    VeltoNotifyPresent(nullptr);  // the engine's present: copied onto the window and swapped
    EXPECT_EQ(presents + 1, s_WindowPlayer->Application().PresentCount());

    const std::string file = ::testing::TempDir() + "velto-window-frame-" + std::to_string(getpid()) + ".png";
    std::string error;
    ASSERT_TRUE(s_WindowPlayer->Controller().CaptureMainDisplay(file, error)) << error;
    const std::vector<uint8_t> png = ReadFile(file);
    std::remove(file.c_str());
    Texture2D* texture = CreateObjectOfType<Texture2D>();
    texture->Reset();
    ASSERT_TRUE(LoadImageIntoTexture(*texture, png.data(), png.size(), false, false));
    ASSERT_EQ(width, texture->GetDataWidth());
    ASSERT_EQ(height, texture->GetDataHeight());
    std::vector<ColorRGBA32> pixels(size_t(width) * size_t(height));
    ASSERT_TRUE(texture->GetPixels32(0, pixels.data(), int64_t(pixels.size())));
    DeleteEngineObject(texture);
    size_t wrong = 0;
    for (const ColorRGBA32& p : pixels)
    {
        if (std::abs(p.r - 64) > 1 || std::abs(p.g - 128) > 1 || std::abs(p.b - 191) > 1 || p.a != 255)
        {
            if (wrong++ == 0)
                ADD_FAILURE() << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ", " << int(p.a);
        }
    }
    EXPECT_EQ(0u, wrong);
}

// The engine's frames reach the window: each frame the device presents (at the next frame's start) is
// copied onto the window and swapped.
TEST(WindowSurfaceTest, TheEnginesFramesArePresentedIntoTheWindow)
{
    ASSERT_NE(nullptr, s_WindowPlayer);
    ASSERT_NE(nullptr, s_WindowPlayer->Controller().DisplayLink());
    const int presents = s_WindowPlayer->Application().PresentCount();
    for (int frame = 0; frame < 3; ++frame)
        s_WindowPlayer->Controller().DisplayLink()->Fire();
    EXPECT_GE(s_WindowPlayer->Application().PresentCount(), presents + 2);
}

// The window resized: the next tick rebuilds the layer at the new pixel size, the screen and its
// safe area take that size, and the engine's main display is asked for its resolution again.
TEST(WindowSurfaceTest, AResizedWindowBringsALayerAndScreenOfItsSize)
{
    ASSERT_NE(nullptr, s_WindowPlayer);
    ShellWindowMetrics metrics;
    ASSERT_TRUE(s_WindowPlayer->Application().ResizeWindow(400, 300, metrics));
    ASSERT_EQ(400, metrics.pixelWidth);
    ASSERT_NE(nullptr, s_WindowPlayer->Controller().DisplayLink());
    s_WindowPlayer->Controller().DisplayLink()->Fire();
    EXPECT_EQ(400u, s_WindowPlayer->Controller().MainSurface().systemW);
    EXPECT_EQ(300u, s_WindowPlayer->Controller().MainSurface().systemH);
    EXPECT_EQ(400, ScreenManagerGetWidth());
    EXPECT_EQ(300, ScreenManagerGetHeight());
    const ScreenRect safe = GetScreenManager().GetSafeArea();
    EXPECT_EQ(400.0f, safe.width);
    EXPECT_EQ(300.0f, safe.height);
    const DisplayRecord* main = VeltoGetDisplayRecord(0);
    ASSERT_NE(nullptr, main);
    EXPECT_EQ(400, main->renderingWidth);
    EXPECT_EQ(300, GetGfxDevice().GetBackBufferColorSurface()->height);
}

// A further screen the window system reports gets a window of its own at the engine's first question
// about it; each present fills that window, and the main window keeps its picture.
TEST(WindowSurfaceTest, AFurtherScreenGetsAWindowThatItsPresentsFill)
{
    ASSERT_NE(nullptr, s_WindowPlayer);
    ShellWindowMetrics screen;
    screen.width = screen.pixelWidth = 320;
    screen.height = screen.pixelHeight = 240;
    s_WindowPlayer->Controller().ScreenDidConnect(0, screen);  // Xvfb has one display: the stand-in is on it
    DisplayManager& displays = DisplayManager::Instance();
    ASSERT_EQ(2, displays.DisplayCount());
    int index = -1;
    for (int i = 1; i < GetDisplayCount() && index < 0; ++i)
        if (GetDisplayRecord(i) != nullptr)
            index = i;
    ASSERT_GT(index, 0);
    const DisplayRecord* record = VeltoGetDisplayRecord(index);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(320, record->renderingWidth);
    const DisplayConnection* connection = displays.Display(record->screen);
    ASSERT_NE(nullptr, connection);
    EXPECT_TRUE(connection->HasWindow());

    GfxDevice& device = GetGfxDevice();
    RenderTargetSetup setup;
    setup.color[0] = device.GetBackBufferColorSurface();
    setup.depth = device.GetBackBufferDepthSurface();
    setup.colorCount = 1;
    device.SetRenderTargets(setup);
    const float blue[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    device.Clear(1, blue, 1.0f, 0);
    VeltoNotifyPresent(nullptr);
    EXPECT_EQ(1, connection->WindowPresents());
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    const std::string file = ::testing::TempDir() + "velto-window-main-" + std::to_string(getpid()) + ".png";
    std::string error;
    ASSERT_TRUE(s_WindowPlayer->Controller().CaptureMainDisplay(file, error)) << error;
    std::remove(file.c_str());
    ASSERT_TRUE(ReadMainSurfacePixels(width, height, pixels));
    const size_t middle = (size_t(height / 2) * size_t(width) + size_t(width / 2)) * 4;
    EXPECT_NEAR(64, pixels[middle], 1);
    EXPECT_NEAR(191, pixels[middle + 2], 1);
    s_WindowPlayer->Controller().ScreenDidDisconnect(0);
    EXPECT_EQ(1, displays.DisplayCount());
}

// The real player under the same X server: its screen answer comes from the window, frames are
// presented into it, and --save-frame writes the window's picture at its pixel size.
TEST(WindowedPlayerProcessTest, ThePlayerDrawsIntoAWindowAndSavesTheChosenFrameAtItsSize)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-window-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "home");
    const std::string file = (folder / "frame.png").string();
    const PlayerRun run = RunPlayer({"--bundle", VELTO_SAMPLE_BUNDLE, "--frames", "3", "--save-frame", "2", file}, (folder / "home").string());
    EXPECT_EQ(0, run.exitCode) << run.output;
    std::smatch screen;
    ASSERT_TRUE(std::regex_search(run.output, screen, std::regex("-> screen (\\d+) x (\\d+), orientation \\d \\(window\\)"))) << run.output;
    const std::vector<uint8_t> png = ReadFile(file);
    std::filesystem::remove_all(folder);
    ASSERT_GE(png.size(), 24u) << run.output;
    auto be32 = [&](int at) { return (uint32_t(png[at]) << 24) | (uint32_t(png[at + 1]) << 16) | (uint32_t(png[at + 2]) << 8) | png[at + 3]; };
    EXPECT_EQ(uint32_t(std::stoi(screen[1])), be32(16));
    EXPECT_EQ(uint32_t(std::stoi(screen[2])), be32(20));
    EXPECT_EQ(std::string::npos, run.output.find("could not be shown")) << run.output;
}

// The real player in a window on the sample: frame 3 saved at the window's pixel size shows the blue
// clear in its corner and the lit quad's orange in its centre, both under the exposure of the
// sample's eye adaptation.
TEST(WindowedPlayerProcessTest, TheSavedThirdFrameShowsTheClearAndTheQuadInAWindow)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-window-frame-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "home");
    const std::string file = (folder / "frame.png").string();
    const PlayerRun run = RunPlayer({"--bundle", VELTO_SAMPLE_BUNDLE, "--frames", "3", "--save-frame", "3", file}, (folder / "home").string());
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("(window)")) << run.output;
    int width = 0, height = 0;
    std::vector<ColorRGBA32> pixels;
    const bool read = ReadSavedPNG(file, width, height, pixels);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(read) << run.output;
    auto near = [](const ColorRGBA32& p, int r, int g, int b) {
        return std::abs(p.r - r) <= 2 && std::abs(p.g - g) <= 2 && std::abs(p.b - b) <= 2 && p.a == 255;
    };
    const ColorRGBA32 corner = pixels[0];
    const ColorRGBA32 centre = pixels[size_t(height / 2) * size_t(width) + size_t(width / 2)];
    EXPECT_TRUE(near(corner, 28, 63, 97)) << int(corner.r) << ", " << int(corner.g) << ", " << int(corner.b) << ", " << int(corner.a);
    EXPECT_TRUE(near(centre, 131, 63, 0)) << int(centre.r) << ", " << int(centre.g) << ", " << int(centre.b) << ", " << int(centre.a);
}

// The sample asks for a 750 x 1334 window, taller than the test's 1280 x 1024 screen: the window is
// made as large as fits with the same aspect (576 x 1024), the screen follows the window, and the
// frame saved from it has that size.
TEST(WindowedPlayerProcessTest, AWindowLargerThanTheScreenIsFittedIntoItKeepingItsAspect)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-window-fit-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "home");
    const std::string file = (folder / "frame.png").string();
    const PlayerRun run = RunPlayer({"--bundle", VELTO_SAMPLE_BUNDLE, "--frames", "3", "--save-frame", "3", file}, (folder / "home").string());
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("-> screen 576 x 1024, orientation 1 (window)\n")) << run.output;
    int width = 0, height = 0;
    std::vector<ColorRGBA32> pixels;
    const bool read = ReadSavedPNG(file, width, height, pixels);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(read) << run.output;
    EXPECT_EQ(576, width);
    EXPECT_EQ(1024, height);
}

// The emitter bundle's particles in a window (576 x 1024 on the test's screen): as headless, they fall
// from the emitter's edge turning from red to blue over the plain sample's picture.
TEST(WindowedPlayerProcessTest, TheEmittersParticlesFallTurningFromRedToBlueInAWindow)
{
    const char* emitter = VELTO_TEST_BUNDLES "/EmitterOneScene";
    const SavedFrame early = RunPlayerSavingFrame(emitter, 3, "window-particles-early", false);
    const SavedFrame earlyPlain = RunPlayerSavingFrame(VELTO_TEST_BUNDLES "/SampleOneSceneTall", 3, "window-particles-early-plain", false);
    const SavedFrame late = RunPlayerSavingFrame(emitter, 40, "window-particles-late", false);
    const SavedFrame latePlain = RunPlayerSavingFrame(VELTO_TEST_BUNDLES "/SampleOneSceneTall", 40, "window-particles-late-plain", false);
    EXPECT_NE(std::string::npos, late.run.output.find("(window)")) << late.run.output;
    ExpectParticlesFallingRedToBlue(early, earlyPlain, late, latePlain);
}
