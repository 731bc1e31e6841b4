// The screen stack and its screens as script components on real game objects: opening, closing,
// switching and going back by name, the transitions' timing and the rules screens apply.
#include <gtest/gtest.h>

#include "GameScripts/UI/GameUIScripts.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

TEST(ScreenStackClasses, TheStackAndItsScreensAreDeclared)
{
    RegisterGameUIScripts();
    managed::Image* image = managed::ImageFromName("Assembly-CSharp.dll");
    ASSERT_NE(nullptr, image);
    for (const char* name : {"UIScreenStack", "UIScreen", "ScreenRule", "NamedSprite"})
        EXPECT_NE(nullptr, managed::ClassFromName(image, "", name)) << name;
}
