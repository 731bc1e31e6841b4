#pragma once
// The game's input-only driver (lobby, run, game-over summary, lobby), declared into
// "VeltoPlayerTests.dll" with the others (RunInputScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareRunInputScript(managed::Image* image);
}
