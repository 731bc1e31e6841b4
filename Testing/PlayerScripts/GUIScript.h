#pragma once
// The immediate-mode GUI driver of the player's process tests, declared into "VeltoPlayerTests.dll"
// with the others (GUIScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    // Where OnGUI draws, in GUI pixels from the top left: the box, and the button "Press" inside it.
    inline constexpr float kGUIScriptBox[4] = {40.0f, 40.0f, 320.0f, 200.0f};
    inline constexpr float kGUIScriptButton[4] = {80.0f, 90.0f, 240.0f, 100.0f};

    void DeclareGUIScript(managed::Image* image);
}
