#pragma once
// The UI sample's click driver of the player's process tests, declared into "VeltoPlayerTests.dll"
// with the others (UIClickScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareUIClickScript(managed::Image* image);
}
