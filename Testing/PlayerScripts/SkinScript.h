#pragma once
// The scene-skin driver of the player's process tests, declared into "VeltoPlayerTests.dll" with the
// others (SkinScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    // Where OnGUI draws the button "Skin" in the scene's skin, in GUI pixels from the top left.
    inline constexpr float kSkinScriptButton[4] = {60.0f, 60.0f, 300.0f, 120.0f};
    // The Update that quits; the frames before it draw.
    inline constexpr int kSkinScriptQuitUpdate = 12;

    void DeclareSkinScript(managed::Image* image);
}
