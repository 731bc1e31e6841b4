#pragma once
// The run's driver of the game bundle (lobby, run, game-over summary, lobby), declared into
// "VeltoPlayerTests.dll" with the others (RunProbeScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareRunProbeScript(managed::Image* image);
}
