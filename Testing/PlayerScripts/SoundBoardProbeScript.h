#pragma once
// The game bundle's sound board probe, declared into "VeltoPlayerTests.dll" with the others
// (SoundBoardProbeScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareSoundBoardProbeScript(managed::Image* image);
}
