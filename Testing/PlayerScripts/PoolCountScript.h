#pragma once
// The game bundle's pool counter, declared into "VeltoPlayerTests.dll" with the others
// (PoolCountScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    // The line it logs every 50 frames: "PoolCount frame <frame>: idle <idle> active <active>".
    inline constexpr const char* kPoolCountPrefix = "PoolCount frame ";
    inline constexpr int kPoolCountEveryFrames = 50;
    void DeclarePoolCountScript(managed::Image* image);
}
