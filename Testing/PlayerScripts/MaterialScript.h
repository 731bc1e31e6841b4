#pragma once
// The material script of the player's process tests, declared into "VeltoPlayerTests.dll" with the
// others (MaterialScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareMaterialScript(managed::Image* image);
}
