#pragma once
// PlayerTests.ProbeShot: the play-test guns' projectile, declared into "VeltoPlayerTests.dll" with
// the others (ProbeShotScript.cpp). A pooled object (it derives from the game's SpawnedObject, so
// the pool preloads, spawns and returns it) and a damage source: launched by a gun it logs
// "ProbeShot: launched at <x> <y> <z> damage <d> shooter <name|->" and flies straight along its
// forward axis at its shot's speed on the game clock (a record of its own: kProbeShotSpeed and
// kProbeShotDamage), until its lifetime (kProbeShotLifetime game seconds) returns it to the pool.
// The game's play scripts are registered before this assembly, whose classes derive from them.
#include <cstdint>

namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    inline constexpr const char* kProbeShotClass = "ProbeShot";
    inline constexpr const char* kProbeShotLaunchText = "ProbeShot: launched at ";
    inline constexpr float kProbeShotSpeed = 60.0f;
    inline constexpr float kProbeShotDamage = 1.0f;
    inline constexpr float kProbeShotLifetime = 1.5f;

    // The probe shots launched and not yet returned.
    int32_t ProbeShotsInFlight();
    void DeclareProbeShotScript(managed::Image* image);
}
