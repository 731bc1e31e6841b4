#pragma once
// The on-screen controls' driver and the cube script of the controls bundle (--controls-scene),
// declared into "VeltoPlayerTests.dll" with the others (ControlsScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareControlsScripts(managed::Image* image);
}
