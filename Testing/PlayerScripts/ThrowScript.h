#pragma once
// The script of the player's process tests whose Update throws once, declared into
// "VeltoPlayerTests.dll" with the others (ThrowScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareThrowScript(managed::Image* image);
}
