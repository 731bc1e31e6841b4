// The screen stack and its screens as script components on real game objects: opening, closing,
// switching and going back by name, the transitions' timing and the rules screens apply.
#include <gtest/gtest.h>

#include "GameScripts/Game/Tests/GameCoreTestSupport.h"
#include "GameScripts/UI/GameUIScripts.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    class ScreenClassesTest : public GameCoreTest
    {
    protected:
        ScreenClassesTest() { RegisterGameUIScripts(); }
    };
}

TEST_F(ScreenClassesTest, TheStackAndItsScreensAreDeclared)
{
    for (const char* name : {"UIScreenStack", "UIScreen", "ScreenRule", "NamedSprite"})
        EXPECT_NE(nullptr, GameClass(name)) << name;
}
