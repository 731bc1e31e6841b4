#pragma once
// The input hub's driver of the player's process tests, declared into "VeltoPlayerTests.dll" with the
// others (InputDriverScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareInputDriverScripts(managed::Image* image);
}
