#pragma once
// The script of the player's process test of the XR and wind steps, declared into
// "VeltoPlayerTests.dll" with the others (XRStepsScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareXRStepsScript(managed::Image* image);
}
