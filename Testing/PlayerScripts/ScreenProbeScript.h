#pragma once
// The game bundle's screen probe, declared into "VeltoPlayerTests.dll" with the others
// (ScreenProbeScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareScreenProbeScript(managed::Image* image);
}
