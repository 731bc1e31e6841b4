#pragma once
// The master-server driver of the player's process tests, declared into "VeltoPlayerTests.dll" with
// the others (MasterScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    // How long a run may wait for the master server before it gives up, in seconds.
    inline constexpr int kMasterScriptGiveUpSeconds = 60;

    void DeclareMasterScript(managed::Image* image);
}
