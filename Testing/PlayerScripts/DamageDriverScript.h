#pragma once
// The damage driver of the player's process tests, declared into "VeltoPlayerTests.dll" with the
// others (DamageDriverScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareDamageDriverScript(managed::Image* image);
}
