// Scripts read the screen through the managed Screen members, which reach the screen manager.
#include <gtest/gtest.h>

#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "Runtime/Export/System/ScreenCalls.h"
#include "Runtime/Graphics/Screen/ScreenManager.h"

namespace
{
    class FixedScreen : public ScreenManager
    {
    public:
        int GetWidth() const override { return 640; }
        int GetHeight() const override { return 960; }
        void SetCurrentMode(int mode) { m_FullscreenMode = mode; }
    };

    class ScreenCallsTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            screen = new FixedScreen;
            InitializeScreenManager(screen);
            RegisterScreenCalls();
        }
        void TearDown() override { ReleaseScreenManager(); }

        FixedScreen* screen = nullptr;
    };
}

TEST_F(ScreenCallsTest, TheSizeAndStateAreTheScreenManagers)
{
    EXPECT_EQ(640, VeltoEngine::Screen_get_width());
    EXPECT_EQ(960, VeltoEngine::Screen_get_height());
    for (int mode : {-1, 0, 1, 2})
    {
        screen->SetCurrentMode(mode);
        EXPECT_TRUE(VeltoEngine::Screen_get_fullScreen()) << mode;
    }
    for (int mode : {3, 4})
    {
        screen->SetCurrentMode(mode);
        EXPECT_FALSE(VeltoEngine::Screen_get_fullScreen()) << mode;
    }
}

TEST_F(ScreenCallsTest, AFullScreenRequestIsMadeOnlyWhenTheStateChanges)
{
    screen->SetCurrentMode(1);
    VeltoEngine::Screen_set_fullScreen(true);
    EXPECT_EQ(-1, screen->GetPendingFullscreenMode());
    // Windowed then full screen again in one frame: the full-screen mode is what is pending (the
    // player settings' when there are any, else 1).
    VeltoEngine::Screen_set_fullScreen(false);
    EXPECT_EQ(3, screen->GetPendingFullscreenMode());
    VeltoEngine::Screen_set_fullScreen(true);
    EXPECT_EQ(1, screen->GetPendingFullscreenMode());
}
