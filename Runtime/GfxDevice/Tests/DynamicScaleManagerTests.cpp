/*
 * Checks the dynamic scale manager through a device that only records what it is told. The fixture
 * makes that device the current one before a test body builds its manager, so the calls made on
 * construction, when a surface joins or leaves the set and when the factors change land in two
 * lists that the tests count. One test goes through the device's create, clone and destroy calls
 * and the global manager; the others build a manager of their own. The lists are not emptied
 * within a test, so later counts include the calls of earlier steps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/DynamicScaleManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"

namespace
{
    TextureID MakeTestID(uint32_t id)
    {
        TextureID texture;
        texture.id = id;
        return texture;
    }

    // Outside the tests because the player loop services take a plain function, which can carry no
    // state of its own.
    int s_VSyncCount = 0;
    int VSyncCount() { return s_VSyncCount; }

    // Neither override touches the surface, so the scaled sizes the tests read come from the
    // manager's own arithmetic.
    class ScalingDevice : public TestGfxDevice
    {
    public:
        ScalingDevice() : TestGfxDevice(kGfxRendererOpenGLES3x) {}
        struct Scale
        {
            RenderSurfaceBase* surface;
            float width, height;
        };
        std::vector<Scale> scales;
        std::vector<DynamicScaleRecord*> records;
        void ScaleRenderSurface(RenderSurfaceBase* surface, float width, float height) override { scales.push_back({surface, width, height}); }
        void RegisterDynamicScaleManager(DynamicScaleRecord* record) override { records.push_back(record); }
    };

    class DynamicScaleManagerTest : public testing::Test
    {
    protected:
        // Has to come before a manager is built: the constructor already hands the device a scale
        // record.
        void SetUp() override { SetGfxDeviceForTests(&device); }
        // The device is a member of the fixture, so the global pointer is cleared before the
        // device goes away.
        void TearDown() override { SetGfxDeviceForTests(nullptr); }
        RenderSurfaceBase* NewSurface(int flags)
        {
            // Allocated without a create call and given its flags only afterwards, so the test
            // itself registers the surface and deallocates it.
            RenderSurfaceBase* surface = device.AllocRenderSurface(true);
            // The odd width makes the rounding visible: half of 101 is 50.5, which the manager
            // answers as 51.
            surface->width = 101;
            surface->height = 40;
            surface->flags = flags;
            return surface;
        }
        ScalingDevice device;
    };
}

TEST_F(DynamicScaleManagerTest, UnscaledFactorsNeverReachTheDevice)
{
    DynamicScaleManager manager;
    // The record is handed over on construction even when nothing is scaled.
    ASSERT_EQ(1u, device.records.size());
    RenderSurfaceBase* surface = NewSurface(kSurfaceDynamicScale);
    manager.RegisterRenderSurface(surface);
    manager.RegisterRenderSurface(surface);
    EXPECT_TRUE(manager.IsRegistered(surface));
    // A reset is asked for here, yet at factors of 1 there is nothing to set back and the device
    // hears nothing.
    EXPECT_TRUE(manager.UnregisterRenderSurface(surface, true));
    EXPECT_TRUE(device.scales.empty());
    EXPECT_EQ(101, manager.GetSurfaceWidth(*surface));
    device.DeallocRenderSurface(surface);
}

TEST_F(DynamicScaleManagerTest, AScaledSurfaceIsScaledOnJoiningAndOnlyResetWhenAsked)
{
    // Different factors for the two directions show up a mix-up of width and height.
    DynamicScaleManager manager(0.5f, 1.0f);
    RenderSurfaceBase* surface = NewSurface(kSurfaceDynamicScale);
    RenderSurfaceBase* plain = NewSurface(0);
    manager.RegisterRenderSurface(surface);
    ASSERT_EQ(1u, device.scales.size());
    EXPECT_EQ(surface, device.scales[0].surface);
    EXPECT_EQ(0.5f, device.scales[0].width);
    EXPECT_EQ(1.0f, device.scales[0].height);
    EXPECT_EQ(51, manager.GetSurfaceWidth(*surface));
    EXPECT_EQ(40, manager.GetSurfaceHeight(*surface));
    // Without the flag the full size is answered, although the manager's width factor is 0.5.
    EXPECT_EQ(101, manager.GetSurfaceWidth(*plain));

    // Not in the set: false, and nothing reaches the device.
    EXPECT_FALSE(manager.UnregisterRenderSurface(plain, true));
    EXPECT_EQ(1u, device.scales.size());

    // A destroyed surface (no reset) is not scaled back.
    EXPECT_TRUE(manager.UnregisterRenderSurface(surface, false));
    EXPECT_EQ(1u, device.scales.size());
    EXPECT_FALSE(manager.UnregisterRenderSurface(surface, false));

    // Joining again is the second call to the device and the reset on leaving the third, hence
    // index 2 below.
    manager.RegisterRenderSurface(surface);
    EXPECT_TRUE(manager.UnregisterRenderSurface(surface, true));
    ASSERT_EQ(3u, device.scales.size());
    EXPECT_EQ(1.0f, device.scales[2].width);
    EXPECT_EQ(1.0f, device.scales[2].height);
    device.DeallocRenderSurface(surface);
    device.DeallocRenderSurface(plain);
}

TEST_F(DynamicScaleManagerTest, ScaleRecordsCycleThroughFiveWithTheCurrentVSyncCount)
{
    // The services are global to the process, so they are put back at the end for the tests that
    // follow.
    PlayerLoopServices saved = GetPlayerLoopServices();
    PlayerLoopServices services = saved;
    services.getVSyncCount = &VSyncCount;
    InstallPlayerLoopServices(services);
    s_VSyncCount = 2;
    DynamicScaleManager manager(0.75f, 0.5f);
    ASSERT_EQ(1u, device.records.size());
    DynamicScaleRecord* first = device.records[0];
    EXPECT_EQ(0.75f, first->widthScale);
    EXPECT_EQ(0.5f, first->heightScale);
    EXPECT_EQ(2, first->vSyncCount);
    // The constructor filled slot 0; the index names the slot to be filled next.
    EXPECT_EQ(1, manager.GetRingIndex());
    s_VSyncCount = 1;
    std::vector<DynamicScaleRecord*> next;
    // From index 1 the five calls fill slots 1, 2, 3, 4 and 0, so the last one answers the first
    // record again, now with the new count of 1.
    for (int i = 0; i < 5; ++i)
        next.push_back(manager.NextScaleRecord());
    EXPECT_EQ(1, manager.GetRingIndex());
    EXPECT_EQ(first, next[4]);
    EXPECT_EQ(1, first->vSyncCount);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(first, next[i]);
    InstallPlayerLoopServices(saved);
}

TEST_F(DynamicScaleManagerTest, DeviceSurfacesWithTheFlagJoinTheGlobalManagerUntilDestroyed)
{
    // The depth flag matters only to depth surfaces: a color surface carrying it still follows the
    // scale.
    const struct
    {
        bool color;
        int flags;
        bool follows;
    } cases[] = {
        {true, kSurfaceDynamicScale, true},
        {true, kSurfaceDynamicScale | kSurfaceDepthNotScaled, true},
        {true, 0, false},
        {false, kSurfaceDynamicScale, true},
        {false, kSurfaceDynamicScale | kSurfaceDepthNotScaled, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.follows, SurfaceFollowsDynamicScale(c.color, c.flags)) << c.flags;
        // A surface whose creation failed never follows, whatever its other flags say.
        EXPECT_FALSE(SurfaceFollowsDynamicScale(c.color, c.flags | kSurfaceCreateFailed));
        RenderSurfaceBase* surface = c.color ? device.CreateRenderColorSurface(MakeTestID(900), 8, 8, 1, 1, 2, 8, c.flags)
                                             : device.CreateRenderDepthSurface(MakeTestID(901), 8, 8, 1, 1, 2, 1, c.flags);
        // Asked for after the surface is made, since the global manager may not exist until a
        // surface joins it.
        DynamicScaleManager* global = GetDynamicScaleManagerIfCreated();
        EXPECT_EQ(c.follows, global != nullptr && global->IsRegistered(surface)) << c.flags;
        RenderSurfaceBase* clone = device.CloneRenderSurface(MakeTestID(902), *surface);
        EXPECT_EQ(c.follows, global != nullptr && global->IsRegistered(clone)) << c.flags;
        // The address is looked up in the set once more after the surface itself is gone.
        RenderSurfaceBase* kept = surface;
        device.DestroyRenderSurface(surface);
        device.DestroyRenderSurface(clone);
        if (global != nullptr)
            EXPECT_FALSE(global->IsRegistered(kept));
    }
    // The global factors are 1 and 1: no surface was scaled.
    EXPECT_TRUE(device.scales.empty());
}

TEST_F(DynamicScaleManagerTest, SetScaleScalesEverySurfaceOfTheSetOnlyWhenTheFactorsChange)
{
    DynamicScaleManager manager;
    RenderSurfaceBase* first = NewSurface(kSurfaceDynamicScale);
    RenderSurfaceBase* second = NewSurface(kSurfaceDynamicScale);
    manager.RegisterRenderSurface(first);
    manager.RegisterRenderSurface(second);
    ASSERT_TRUE(device.scales.empty());

    // The answer tells whether the factors changed; if so, the device gets one call for each
    // surface in the set.
    EXPECT_TRUE(manager.SetScale(0.5f, 0.5f));
    ASSERT_EQ(2u, device.scales.size());
    for (const ScalingDevice::Scale& scale : device.scales)
    {
        EXPECT_EQ(0.5f, scale.width);
        EXPECT_EQ(0.5f, scale.height);
    }
    EXPECT_EQ(51, manager.GetSurfaceWidth(*first));
    EXPECT_EQ(20, manager.GetSurfaceHeight(*second));
    // The same factors again: nothing to do.
    EXPECT_FALSE(manager.SetScale(0.5f, 0.5f));
    EXPECT_EQ(2u, device.scales.size());

    // Out of range and not-a-number factors: clamped, or the present factor kept.
    struct Case
    {
        float width, height;
        float expectedWidth, expectedHeight;
    };
    // The rows run in order on one manager. The last one relies on the row before it: its
    // not-a-number width and negative height leave the minimum and 0.75 standing. Zero is treated
    // differently from a negative factor, as it is clamped up to the minimum.
    const Case cases[] = {
        {2.0f, 0.5f, 1.0f, 0.5f},
        {0.01f, 0.5f, DynamicScaleManager::kMinimumScale, 0.5f},
        {0.0f, 0.75f, DynamicScaleManager::kMinimumScale, 0.75f},
        {std::nanf(""), -1.0f, DynamicScaleManager::kMinimumScale, 0.75f},
    };
    for (const Case& c : cases)
    {
        (void)manager.SetScale(c.width, c.height);
        EXPECT_EQ(c.expectedWidth, manager.GetWidthScale()) << c.width;
        EXPECT_EQ(c.expectedHeight, manager.GetHeightScale()) << c.height;
    }

    // A surface that left the set is not scaled any more.
    const size_t before = device.scales.size();
    // Leaving without a reset makes no call, so the single call added below can only be the one
    // for the surface that stayed.
    EXPECT_TRUE(manager.UnregisterRenderSurface(second, false));
    EXPECT_TRUE(manager.SetScale(1.0f, 1.0f));
    ASSERT_EQ(before + 1, device.scales.size());
    EXPECT_EQ(first, device.scales.back().surface);
    device.DeallocRenderSurface(first);
    device.DeallocRenderSurface(second);
}
