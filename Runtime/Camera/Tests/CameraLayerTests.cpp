// The camera layer's fills of the player records.
#include <gtest/gtest.h>

#include "Runtime/Camera/CameraLayer.h"
#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Testing/Harness/ScopedServices.h"

TEST(CameraLayer, ShutdownWaitsForTheDevicesGeometryJobsOnlyWhenADeviceExists)
{
    PlayerLoopServices loop;
    PlayerServices player;
    SettingsServices settings;
    FillCameraLayer(loop, player, settings);
    // An ASSERT, because the pointer is called further down and a null one would crash the test
    // instead of failing it.
    ASSERT_EQ(&FinishGraphicsAtShutdown, player.finishGraphics);
    EXPECT_NE(nullptr, loop.steps[(int)PlayerLoopService::RendererNotifyInvisible].run);
    EXPECT_NE(nullptr, loop.steps[(int)PlayerLoopService::ClearImmediateRenderers].run);
    // The frame's first step advances the renderer frame while a camera asks for motion vectors.
    EXPECT_EQ(&RendererUpdateManagerTimeStep, loop.steps[(int)PlayerLoopService::AdvanceRendererFrame].run);
    player.finishGraphics();  // no device: nothing to do

    // The double services must be in place before the device is created, and the device is
    // destroyed at the end of the test while they are still installed, before this scope gives
    // them up.
    ScopedServices<GfxDeviceServices, GetGfxDeviceServices, InstallGfxDeviceServices> services(MakeDoubleGfxDeviceServices());
    GetGfxServiceDoubles().renderingAPI = 3;
    TestGfxDevice* device = static_cast<TestGfxDevice*>(InitializeGfxDevice());
    ASSERT_NE(nullptr, device);
    // Creating the device may log calls of its own. Clearing them makes the count of 1 belong to
    // finishGraphics alone.
    device->calls.clear();
    player.finishGraphics();
    EXPECT_EQ(1, device->CountCalls("WaitForPendingGeometryJobs"));
    DestroyGfxDevice();
}
