#pragma once
// The automatic-layout GUI driver of the player's process tests, declared into "VeltoPlayerTests.dll"
// with the others (GUILayoutScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    // The area the OnGUI lays its controls out in, in GUI pixels from the top left.
    inline constexpr float kGUILayoutScriptArea[4] = {40.0f, 60.0f, 480.0f, 700.0f};
    // The frame the process test saves, after the toolbar's third button was tapped and before the
    // script quits.
    inline constexpr int kGUILayoutScriptSavedFrame = 40;

    void DeclareGUILayoutScript(managed::Image* image);
}
