#pragma once
// The UI sample's controls driver of the player's process tests, declared into "VeltoPlayerTests.dll"
// with the others (UIControlsScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareUIControlsScript(managed::Image* image);
}
