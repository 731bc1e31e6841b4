#pragma once
// The menu's click driver of the game bundle, declared into "VeltoPlayerTests.dll" with the others
// (MenuProbeScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareMenuProbeScript(managed::Image* image);
}
