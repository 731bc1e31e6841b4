#pragma once
// The player's run driver of the player's process tests, declared into "VeltoPlayerTests.dll" with
// the others (RunDriverScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareRunDriverScript(managed::Image* image);
}
