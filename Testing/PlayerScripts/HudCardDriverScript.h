#pragma once
// The HUD and enemy card driver of the player's process tests, declared into "VeltoPlayerTests.dll"
// with the others (HudCardDriverScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareHudCardDriverScript(managed::Image* image);
}
