#pragma once
// The keyboard and mouse-button script of the player's process tests, declared into
// "VeltoPlayerTests.dll" with the others (KeyInputScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareKeyInputScripts(managed::Image* image);
}
