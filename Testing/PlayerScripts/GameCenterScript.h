#pragma once
// The game-centre driver of the player's process tests, declared into "VeltoPlayerTests.dll" with the
// others (GameCenterScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    // How long the script waits for the service before it gives up, in milliseconds from its Start.
    inline constexpr int kGameCenterScriptTimeoutMs = 20000;

    void DeclareGameCenterScript(managed::Image* image);
}
