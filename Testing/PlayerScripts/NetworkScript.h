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
    // The frames a connected client waits before it disconnects.
    inline constexpr int kNetworkScriptConnectedFrames = 30;

    void DeclareNetworkScript(managed::Image* image);
}
