#pragma once
// The enemies' driver of the player's process tests, declared into "VeltoPlayerTests.dll" with the
// others (EnemyDriverScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareEnemyDriverScript(managed::Image* image);
}
