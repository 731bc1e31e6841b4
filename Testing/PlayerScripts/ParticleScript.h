#pragma once
// The script of the emitter test bundle, declared into "VeltoPlayerTests.dll" with the others
// (ParticleScript.cpp).
namespace managed
{
    struct Image;
}

namespace PlayerTests
{
    void DeclareParticleScript(managed::Image* image);
}
