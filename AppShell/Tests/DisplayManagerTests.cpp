// The shell's displays in the wired player (whose environment SaveFrameTests.cpp starts): the main
// screen is display 0 of the engine's list; a screen that connects joins the list, gets its view and
// surface at the engine's first resolution query without taking the device's back buffer, and on
// disconnecting detaches the cameras that draw into its buffers before they go.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "AppShell/DisplayManager.h"
#include "AppShell/VeltoAppController.h"
#include "Platform/EGL/EGLShell.h"
#include "PlatformDependent/rAziduZarezo/VeltoDisplays.h"
#include "PlatformDependent/rAziduZarezo/VeltoScreen.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Export/System/ExportSystemServices.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Screen/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CoreServices.h"

TEST(DisplayManagerTest, AConnectedScreenGetsItsSurfaceAtTheFirstQueryAndItsCamerasAreDetachedWhenItGoes)
{
    DisplayManager& displays = DisplayManager::Instance();
    ASSERT_NE(nullptr, displays.MainDisplay());
    ASSERT_NE(nullptr, GetDisplayRecord(0));
    ASSERT_EQ(displays.MainDisplay()->Screen(), GetDisplayRecord(0)->screen);
    // The engine's list keeps the slots of screens that went (the displays after them keep their
    // index); a new screen takes the first empty one, or one after the last.
    const int count = GetDisplayCount();
    int slot = 1;
    while (slot < count && GetDisplayRecord(slot) != nullptr)
        ++slot;
    RenderSurfaceBase* mainColor = GetGfxDevice().GetBackBufferColorSurface();
    const int mainWidth = mainColor->width;

    ShellScreen external;
    external.pixelWidth = 640;
    external.pixelHeight = 360;
    displays.ScreenDidConnect(&external);
    EXPECT_EQ(std::max(count, slot + 1), GetDisplayCount());
    ASSERT_NE(nullptr, GetDisplayRecord(slot));
    EXPECT_EQ(&external, GetDisplayRecord(slot)->screen);
    EXPECT_TRUE(VeltoDisplaysChangedPending());
    DisplayConnection* connection = displays.Display(&external);
    ASSERT_NE(nullptr, connection);
    EXPECT_FALSE(connection->HasView());
    EXPECT_EQ(nullptr, connection->Surface());

    // The first resolution query builds the display: its system and rendering sizes are the screen's.
    const DisplayRecord* record = VeltoGetDisplayRecord(slot);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(640, record->renderingWidth);
    EXPECT_EQ(360, record->renderingHeight);
    EXPECT_TRUE(connection->HasView());
    ASSERT_NE(nullptr, connection->Surface());
    EXPECT_EQ(640u, connection->Surface()->systemW);
    EXPECT_EQ(640u, connection->Surface()->targetW);
    int width = 0, height = 0;
    GetCameraServices().getScreenSize(slot, width, height);
    EXPECT_EQ(640, width);
    EXPECT_EQ(360, height);
    int32_t systemWidth = 0, systemHeight = 0;
    EXPECT_TRUE(GetExportSystemServices().getDisplaySystemSize(&external, &systemWidth, &systemHeight));
    EXPECT_EQ(640, systemWidth);
    EXPECT_EQ(360, systemHeight);
    // The main display stays the device's back buffer, and its picture is not touched by the other's
    // present.
    EXPECT_EQ(mainWidth, GetGfxDevice().GetBackBufferColorSurface()->width);
    RenderTargetSetup backBuffer;
    backBuffer.color[0] = GetGfxDevice().GetBackBufferColorSurface();
    backBuffer.depth = GetGfxDevice().GetBackBufferDepthSurface();
    backBuffer.colorCount = 1;
    GetGfxDevice().SetRenderTargets(backBuffer);
    const float blue[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    GetGfxDevice().Clear(1, blue, 1.0f, 0);
    VeltoNotifyPresent(nullptr);
    ASSERT_NE(nullptr, VeltoAppController::Get());
    VeltoAppController::Get()->PutPictureOnMainSurface();
    int layerWidth = 0, layerHeight = 0;
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(ReadMainSurfacePixels(layerWidth, layerHeight, pixels));
    const size_t middle = (size_t(layerHeight / 2) * size_t(layerWidth) + size_t(layerWidth / 2)) * 4;
    EXPECT_NEAR(64, pixels[middle], 1);
    EXPECT_NEAR(128, pixels[middle + 1], 1);
    EXPECT_NEAR(191, pixels[middle + 2], 1);

    // A camera drawing into the display loses its target before the display's buffers go.
    Camera* camera = CreateObjectOfType<Camera>();
    camera->Reset();
    RenderSurfaceBase* colors[1] = {connection->Surface()->engineColorBuffer};
    const int32_t textures[1] = {0};
    camera->SetTargetBuffers(0, 1, colors, connection->Surface()->engineDepthBuffer, textures);
    Camera* other = CreateObjectOfType<Camera>();
    other->Reset();
    other->SetTargetTexture(0);
    displays.ScreenDidDisconnect(&external);
    EXPECT_EQ(GetGfxDevice().GetBackBufferColorSurface(), camera->GetTargetColorBuffer(0));
    EXPECT_EQ(GetGfxDevice().GetBackBufferColorSurface(), other->GetTargetColorBuffer(0));
    EXPECT_EQ(nullptr, displays.Display(&external));
    EXPECT_EQ(nullptr, GetDisplayRecord(slot));  // the slot is emptied, the count stays
    EXPECT_EQ(std::max(count, slot + 1), GetDisplayCount());
    DeleteEngineObject(camera);
    DeleteEngineObject(other);
}

TEST(DisplayManagerTest, OnlyTheFirstEightScreensReachTheEngineMainFirst)
{
    DisplayManager& displays = DisplayManager::Instance();
    ASSERT_NE(nullptr, displays.MainDisplay());
    std::vector<ShellScreen> screens(8);
    for (ShellScreen& screen : screens)
        displays.ScreenDidConnect(&screen);
    EXPECT_EQ(9, displays.DisplayCount());
    EXPECT_EQ(8, GetDisplayCount());
    EXPECT_EQ(displays.MainDisplay()->Screen(), GetDisplayRecord(0)->screen);
    for (ShellScreen& screen : screens)
        displays.ScreenDidDisconnect(&screen);
    EXPECT_EQ(1, displays.DisplayCount());
    EXPECT_EQ(displays.MainDisplay()->Screen(), GetDisplayRecord(0)->screen);
    // The main display is not disconnected.
    displays.ScreenDidDisconnect(displays.MainDisplay()->Screen());
    EXPECT_EQ(1, displays.DisplayCount());
}

TEST(DisplayManagerTest, TheSafeAreaIsTheWholeScreen)
{
    const ScreenRect safe = GetScreenManager().GetSafeArea();
    EXPECT_EQ(0.0f, safe.x);
    EXPECT_EQ(0.0f, safe.y);
    EXPECT_EQ(float(ScreenManagerGetWidth()), safe.width);
    EXPECT_EQ(float(ScreenManagerGetHeight()), safe.height);
    EXPECT_GT(safe.width, 0.0f);
}

TEST(DisplayManagerTest, TheEnginesHandlesOfFurtherDisplaysGoWhileTheirBuffersStay)
{
    DisplayManager& displays = DisplayManager::Instance();
    ShellScreen external;
    external.pixelWidth = 320;
    external.pixelHeight = 240;
    displays.ScreenDidConnect(&external);
    EXPECT_EQ(2, VeltoGetDisplayCount());
    int32_t width = 0, height = 0;
    VeltoGetDisplayRenderingResolution(&external, &width, &height);
    EXPECT_EQ(320, width);
    int32_t untouched = -7;
    VeltoGetDisplaySystemResolution(nullptr, &untouched, &untouched);
    EXPECT_EQ(-7, untouched);
    EXPECT_NE(0, VeltoMainDisplayEAGLContext());

    RenderSurfaceBase* mainColor = displays.MainDisplay()->Surface()->engineColorBuffer;
    VeltoDestroyAllDisplaySurfaces();
    const VeltoDisplaySurfaceGLES* surface = displays.Display(&external)->Surface();
    EXPECT_EQ(nullptr, surface->engineColorBuffer);
    EXPECT_EQ(nullptr, surface->engineDepthBuffer);
    EXPECT_NE(0u, surface->systemFB);
    EXPECT_EQ(mainColor, displays.MainDisplay()->Surface()->engineColorBuffer);
    // A rebuild wraps the kept buffers again.
    displays.Display(&external)->RequestRenderingResolution(-1, -1);
    displays.PresentFurtherDisplays();
    EXPECT_NE(nullptr, surface->engineColorBuffer);
    EXPECT_EQ(320, displays.Display(&external)->RequestedWidth());
    displays.ScreenDidDisconnect(&external);
    EXPECT_EQ(1, VeltoGetDisplayCount());
}

// Screens the window system reports follow its display indices: one connected before another moves
// it up, and the one that goes is the one at the index.
TEST(DisplayManagerTest, ReportedScreensBecomeDisplaysByTheirIndex)
{
    VeltoAppController* controller = VeltoAppController::Get();
    ASSERT_NE(nullptr, controller);
    ShellApplication application(*controller);  // only its queue is used
    const int count = GetDisplayCount();
    const int before = DisplayManager::Instance().DisplayCount();
    ShellScreenEvent a;
    a.connected = true;
    a.index = 1;
    a.screen.width = a.screen.pixelWidth = 800;
    a.screen.height = a.screen.pixelHeight = 600;
    ShellScreenEvent b = a;
    b.screen.width = b.screen.pixelWidth = 640;
    application.PostScreenEvent(a);
    application.PostScreenEvent(b);  // A moves to index 2
    ASSERT_TRUE(application.ProcessPending());
    EXPECT_EQ(before + 2, DisplayManager::Instance().DisplayCount());
    ShellScreenEvent disconnect;
    disconnect.index = 2;
    application.PostScreenEvent(disconnect);
    disconnect.index = 7;  // never reported
    application.PostScreenEvent(disconnect);
    ASSERT_TRUE(application.ProcessPending());
    ASSERT_EQ(before + 1, DisplayManager::Instance().DisplayCount());
    // The one left is B, in the engine's list after the main display.
    const ShellScreen* left = nullptr;
    for (int i = 1; i < GetDisplayCount(); ++i)
        if (const DisplayRecord* record = GetDisplayRecord(i))
            left = static_cast<const ShellScreen*>(record->screen);
    ASSERT_NE(nullptr, left);
    EXPECT_EQ(640, left->pixelWidth);
    EXPECT_GE(GetDisplayCount(), count);
    disconnect.index = 1;
    application.PostScreenEvent(disconnect);
    ASSERT_TRUE(application.ProcessPending());
    EXPECT_EQ(before, DisplayManager::Instance().DisplayCount());
}

// The shell's GL calls behind the device's back are told to it: a framebuffer the shell bound does not
// catch the device's next clear of the back buffer; extensions are answered from the device's list.
TEST(DisplayManagerTest, TheDeviceFollowsTheShellsFramebufferBindAndAnswersExtensions)
{
    ASSERT_TRUE(IsGfxDeviceCreated());
    EXPECT_TRUE(VeltoHasGLExtension("GL_KHR_debug"));
    EXPECT_FALSE(VeltoHasGLExtension("GL_VELTO_no_such_extension"));
    EXPECT_FALSE(VeltoHasGLExtension(nullptr));

    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glClearColor(black[0], black[1], black[2], black[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    GetGfxDevice().InvalidateState();  // the set-up above went behind the device's back

    // The device's back buffer is the target; then the shell binds its own framebuffer and says so.
    RenderTargetSetup backBuffer;
    backBuffer.color[0] = GetGfxDevice().GetBackBufferColorSurface();
    backBuffer.depth = GetGfxDevice().GetBackBufferDepthSurface();
    backBuffer.colorCount = 1;
    GetGfxDevice().SetRenderTargets(backBuffer);
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    GetGfxDevice().Clear(1, green, 1.0f, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    VeltoGLESSetFramebuffer(0, framebuffer);
    GetGfxDevice().SetRenderTargets(backBuffer);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    GetGfxDevice().Clear(1, red, 1.0f, 0);

    uint8_t pixel[4] = {};
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(0, pixel[0]) << "the shell's framebuffer took the device's clear";
    VeltoGLESForgetTexture(texture);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    GetGfxDevice().InvalidateState();
    VeltoGLESSetCurrentContext(VeltoMainDisplayEAGLContext());
    EXPECT_EQ(int64_t(VeltoMainDisplayEAGLContext()), static_cast<GfxDeviceGLES&>(GetGfxDevice()).GetApi().GetCurrentContext());
}

namespace
{
    std::string s_Logged;
    bool RecordLog(int, const char* format, va_list args)
    {
        char text[512];
        std::vsnprintf(text, sizeof(text), format, args);
        s_Logged += text;
        return true;
    }
}

TEST(DisplayManagerTest, TheMainDisplaysViewIsNotMadeAgain)
{
    DisplayConnection* main = DisplayManager::Instance().MainDisplay();
    ASSERT_NE(nullptr, main);
    VeltoDisplaySurfaceGLES* surface = main->Surface();
    const LogPrintHook saved = GetCoreServices().logPrintHook;
    s_Logged.clear();
    SetLogPrintHook(&RecordLog);
    main->CreateView();
    SetLogPrintHook(saved);
    EXPECT_NE(std::string::npos, s_Logged.find("DisplayConnection for mainScreen should be created with createWithWindow:andView:")) << s_Logged;
    EXPECT_EQ(surface, main->Surface());
    EXPECT_TRUE(main->HasView());
    EXPECT_FALSE(main->HasWindow());  // the main window belongs to the application
}
