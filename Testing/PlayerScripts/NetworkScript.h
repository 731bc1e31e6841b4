#pragma once
// The multiplayer driver of the player's process tests, declared into "VeltoPlayerTests.dll" with
// the others (NetworkScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    // How long a run may wait for its peer before it gives up, in seconds.
    inline constexpr int kNetworkScriptGiveUpSeconds = 60;
    // How long the server moves the cube, and how long the client's cube must hold still before the
    // client reports its position, in seconds.
    inline constexpr double kNetworkScriptMoveSeconds = 1.5;
    inline constexpr double kNetworkScriptStillSeconds = 1.0;

    void DeclareNetworkScript(managed::Image* image);
}
