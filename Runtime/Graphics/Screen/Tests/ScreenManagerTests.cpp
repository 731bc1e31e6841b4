/*
 * Runs the screen manager through a subclass with a settable size that records what reaches its
 * cursor-lock and resolution hooks, so no platform window is needed. Most tests keep the manager
 * on the stack and never install it; the instance test allocates with new because releasing
 * deletes. The display list and the texture id map are process-wide, so their fixtures reset them
 * after each test.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Graphics/Screen/ScreenManager.h"
#include "Runtime/Graphics/Texture/LowerResBlitTexture.h"
#include "Runtime/Graphics/Texture/Tests/TextureTestSupport.h"

namespace
{
    // GetCurrentResolutionImpl is not overridden, so the current refresh rate is the base class's
    // 0.
    class RecordingScreenManager : public ScreenManager
    {
    public:
        int width = 640;
        int height = 480;
        std::vector<int> appliedLocks;
        // One {width, height, mode, rate} entry per call, in call order.
        std::vector<std::vector<int>> immediate;
        int GetWidth() const override { return width; }
        int GetHeight() const override { return height; }
        void ApplyCursorLock(int mode) override { appliedLocks.push_back(mode); }
        int SetResolutionImmediate(int w, int h, int mode, int rate) override
        {
            immediate.push_back({w, h, mode, rate});
            return 0;
        }
    };

    TEST(ScreenManagerTests, FreshManagerIsFullScreenPortraitWithoutAutorotationOrLock)
    {
        RecordingScreenManager screen;
        EXPECT_EQ(-1, screen.GetFullscreenMode());
        EXPECT_TRUE(screen.IsFullscreen());
        EXPECT_EQ(1, screen.GetScreenOrientation());
        EXPECT_EQ(0, screen.GetAllowedOrientations());
        EXPECT_EQ(0, screen.GetCursorLockMode());
        EXPECT_FALSE(screen.ApplyPendingResolution());
        EXPECT_TRUE(screen.immediate.empty());
    }

    TEST(ScreenManagerTests, PendingRefreshRateAloneHandsOnCurrentSizeAndModeMinusOne)
    {
        RecordingScreenManager screen;
        // One value other than -1 is enough to make a request pending. The size is filled in from
        // 640 x 480, but the mode is passed on as -1.
        screen.RequestResolution(-1, -1, -1, 30);
        EXPECT_TRUE(screen.ApplyPendingResolution());
        ASSERT_EQ(1u, screen.immediate.size());
        EXPECT_EQ((std::vector<int>{640, 480, -1, 30}), screen.immediate[0]);
        EXPECT_EQ(-1, screen.GetPendingRefreshRate());
        EXPECT_FALSE(screen.ApplyPendingResolution());

        screen.RequestResolution(800, 600, -1, -1);
        EXPECT_TRUE(screen.ApplyPendingResolution());
        EXPECT_EQ((std::vector<int>{800, 600, -1, 0}), screen.immediate[1]);  // the current refresh rate
    }

    TEST(ScreenManagerTests, CursorLockFollowsPauseAndAppliesEachChangeOnce)
    {
        RecordingScreenManager screen;
        screen.SetCursorLockMode(1);
        // The second call works out mode 1 again, equal to the applied one, so the hook is not
        // called a second time.
        screen.SetCursorLockMode(1);
        EXPECT_EQ((std::vector<int>{1}), screen.appliedLocks);
        screen.SetCursorLockAllowed(false, kCursorLockSuppressedByPause);
        EXPECT_EQ(0, screen.GetAppliedCursorLockMode());
        // The mask goes from 1 to 5 here and to 4 on the next line. It never reaches 0 in between,
        // so no lock is applied until focus is allowed too.
        screen.SetCursorLockAllowed(false, kCursorLockSuppressedByFocus);
        screen.SetCursorLockAllowed(true, kCursorLockSuppressedByPause);
        EXPECT_EQ(0, screen.GetAppliedCursorLockMode());  // still without focus
        screen.SetCursorLockAllowed(true, kCursorLockSuppressedByFocus);
        EXPECT_EQ((std::vector<int>{1, 0, 1}), screen.appliedLocks);
        // Suppression changes only the applied mode; the wanted one is still 1 and needs no new
        // request.
        EXPECT_EQ(1, screen.GetCursorLockMode());
    }

    TEST(ScreenManagerTests, MouseAtTheRightOrBottomEdgeIsOutside)
    {
        RecordingScreenManager screen;
        // Zero belongs to the window and the size itself does not: 639.5 is below 640 and inside,
        // while x = 640 or y = 480 is already outside.
        const struct
        {
            float x, y;
            bool inside;
        } cases[] = {{0, 0, true}, {639.5f, 479.5f, true}, {640, 10, false}, {10, 480, false}, {-0.5f, 10, false}, {10, -1, false}};
        for (const auto& c : cases)
        {
            screen.ProcessMouseAt(c.x, c.y);
            EXPECT_EQ(c.inside, screen.GetIsMouseInWindow()) << c.x << ", " << c.y;
        }
    }

    TEST(ScreenManagerTests, DefaultOrientationMapsSettingsValuesToRequests)
    {
        const int expected[] = {1, 2, 4, 3};
        for (int value = 0; value < 4; ++value)
        {
            RecordingScreenManager screen;
            screen.SetDefaultOrientation(value);
            EXPECT_EQ(expected[value], screen.GetRequestedOrientationField()) << value;
        }
        // 4 lies past the end of the mapping table, so the requested orientation keeps its initial
        // 0.
        RecordingScreenManager screen;
        screen.SetDefaultOrientation(4);
        EXPECT_EQ(0, screen.GetRequestedOrientationField());
    }

    TEST(ScreenManagerTests, FullScreenFromScriptRequestsOnlyChanges)
    {
        RecordingScreenManager screen;
        screen.RequestSetFullscreenFromScript(true);  // already full screen (mode -1)
        EXPECT_EQ(-1, screen.GetPendingFullscreenMode());
        // The state is still full screen by mode -1, so this is a real change and leaves 3
        // pending.
        screen.RequestSetFullscreenFromScript(false);
        EXPECT_EQ(3, screen.GetPendingFullscreenMode());
        screen.RequestSetFullscreenFromScript(false);
        EXPECT_EQ(3, screen.GetPendingFullscreenMode());
        // Nothing has been applied, so the manager itself is still full screen; the request goes
        // through because it is compared with the pending 3.
        screen.RequestSetFullscreenFromScript(true);  // no player settings: mode 1
        EXPECT_EQ(1, screen.GetPendingFullscreenMode());
    }

    TEST(ScreenManagerTests, InstanceIsReplacedAndReleasedOnce)
    {
        auto* first = new RecordingScreenManager;
        InitializeScreenManager(first);
        EXPECT_EQ(first, GetScreenManagerPtr());
        auto* second = new RecordingScreenManager;
        InitializeScreenManager(second);  // the first is destroyed (the leak checker would say otherwise)
        EXPECT_EQ(second, GetScreenManagerPtr());
        ReleaseScreenManager();
        EXPECT_EQ(nullptr, GetScreenManagerPtr());
        // A second release finds a null instance and deletes nothing.
        ReleaseScreenManager();
    }

    class DisplayListTests : public ::testing::Test
    {
    protected:
        // An update with no screens would empty the slots but keep the count, so the whole list is
        // reset for the next test.
        void TearDown() override { ResetDisplayList(); }
        // Only the addresses of these serve as screen handles; the list compares them and never
        // reads through them.
        int a = 0, b = 0, c = 0;
    };

    TEST_F(DisplayListTests, ScreensKeepTheirSlotsAndNewOnesFillEmptiedSlots)
    {
        void* first[] = {&a, &b};
        UpdateDisplayList(first, 2);
        // The first screen is gone, so slot 0 is emptied; b is found in slot 1 and stays, and c
        // takes slot 0. The count remains 2.
        void* second[] = {&b, &c};
        UpdateDisplayList(second, 2);
        EXPECT_EQ(2, GetDisplayCount());
        ASSERT_NE(nullptr, GetDisplayRecord(0));
        EXPECT_EQ(&c, GetDisplayRecord(0)->screen);
        EXPECT_EQ(&b, GetDisplayRecord(1)->screen);
        EXPECT_EQ(nullptr, GetDisplayRecord(2));
        EXPECT_EQ(nullptr, GetDisplayRecord(-1));
        // Index 8 is past both the count of 2 and the 8 slots of the array.
        EXPECT_EQ(nullptr, GetDisplayRecord(8));
    }

    TEST_F(DisplayListTests, NinthScreenIsIgnoredAndOnlyDisplayZeroStartsActive)
    {
        int screens[9];
        void* handles[9];
        for (int i = 0; i < 9; ++i)
            handles[i] = &screens[i];
        // The first eight handles fill slots 0 to 7; the ninth finds no empty slot and the count
        // already at the limit.
        UpdateDisplayList(handles, 9);
        EXPECT_EQ(8, GetDisplayCount());
        EXPECT_EQ(&screens[7], GetDisplayRecord(7)->screen);
        EXPECT_TRUE(IsDisplayActive(0));
        EXPECT_FALSE(IsDisplayActive(1));
        SetDisplayActive(1, true);
        EXPECT_TRUE(IsDisplayActive(1));
        SetDisplayActive(0, false);
        EXPECT_TRUE(IsDisplayActive(0));  // the main display always renders
    }

    class BlitTextureTests : public TextureTest
    {
    protected:
        void SetUp() override
        {
            // The base fixture comes up before the id map and goes down after it, so the map
            // exists only while the base set-up is in place.
            TextureTest::SetUp();
            TextureIdMap::Create();
        }
        void TearDown() override
        {
            TextureIdMap::Destroy();
            TextureTest::TearDown();
        }
    };

    TEST_F(BlitTextureTests, ManagerMakesOneHiddenTextureWhoseSettingsReachNoDevice)
    {
        RecordingScreenManager screen;
        LowerResBlitTexture* texture = screen.GetLowerResBlitTexture();
        ASSERT_NE(nullptr, texture);
        // The second call must return the kept pointer and not make another texture.
        EXPECT_EQ(texture, screen.GetLowerResBlitTexture());
        EXPECT_EQ(61, texture->GetHideFlags());
        EXPECT_EQ(2, texture->GetDimension());
        texture->SetSize(375, 667, false);
        float x = 0, y = 0;
        texture->GetTexelSize(x, y);
        EXPECT_FLOAT_EQ(1.0f / 375.0f, x);
        EXPECT_FLOAT_EQ(1.0f / 667.0f, y);
        EXPECT_EQ(375, texture->GetDataWidth());
        // The last argument true turns the vertical texel size negative, here to -1/667.
        texture->SetSize(375, 667, true);
        texture->GetTexelSize(x, y);
        EXPECT_FLOAT_EQ(-1.0f / 667.0f, y);

        // The count is compared before and after, so samplers the device already recorded do not
        // matter.
        const size_t samplersBefore = device.samplers.size();
        texture->SetFilterMode(2);
        texture->SetWrapMode(1);
        EXPECT_EQ(samplersBefore, device.samplers.size());
        // The manager's destructor does not destroy the texture, so the test has to.
        DeleteEngineObject(texture);
    }

    // The map entry must go while the id is still the texture's: a freed id may be handed out again.
    class IdCheckingDevice : public TextureRecordingDevice
    {
    public:
        std::vector<bool> mappedWhenFreed;
        void FreeTextureID(TextureID id) override
        {
            // The address of this local serves as the not-found result: no map entry can share it,
            // so any other pointer means the id was still mapped. The check comes before the base
            // class frees the id.
            uint64_t none = 0;
            mappedWhenFreed.push_back(TextureIdMap::Find(id, &none) != &none);
            TextureRecordingDevice::FreeTextureID(id);
        }
    };

    TEST_F(BlitTextureTests, DestroyingRemovesTheIdFromTheMapBeforeTheIdIsFreed)
    {
        IdCheckingDevice checking;
        // Installed before the texture is made, so that the free at destruction reaches this
        // device.
        SetRealGfxDevice(&checking);
        RecordingScreenManager screen;
        LowerResBlitTexture* texture = screen.GetLowerResBlitTexture();
        ASSERT_NE(nullptr, texture);
        // Read while the texture is alive. The entry stored under it next is what gives the test
        // meaning: with an id never mapped, the lookup would miss whatever the order of
        // destruction.
        const TextureID id = texture->GetTextureID();
        ASSERT_NE(0u, id.id);
        (void)TextureIdMap::Update(id, 77);
        DeleteEngineObject(texture);
        // Exactly one free is expected; the value recorded for it tells whether the map entry was
        // still there.
        ASSERT_EQ(1u, checking.mappedWhenFreed.size());
        EXPECT_FALSE(checking.mappedWhenFreed[0]);
        // The fixture's device goes back in before the local one leaves scope, since tear-down
        // runs after that.
        SetRealGfxDevice(&device);
    }
}
