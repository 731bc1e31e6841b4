#pragma once
// The UI sample's input-field driver of the player's process tests, declared into
// "VeltoPlayerTests.dll" with the others (UIInputScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareUIInputScript(managed::Image* image);
}
