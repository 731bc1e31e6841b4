/*
 * Builds the modules of a particle system, resets them and converts old data after a read. It also
 * keeps one process-wide pointer to a lifetime observer, which is set and fetched through two free
 * functions and is null until set.
 */
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"

namespace
{
    ParticleModuleLifetimeObserver* s_BlockLifetimeObserver = nullptr;
}

void SetParticleModuleLifetimeObserverForTests(ParticleModuleLifetimeObserver* observer)
{
    s_BlockLifetimeObserver = observer;
}

ParticleModuleLifetimeObserver* GetParticleModuleLifetimeObserver()
{
    return s_BlockLifetimeObserver;
}

// ---- Block -----------------------------------------------------------------------------------------

// The members are built in declaration order, which is the memory order; when one throws, the
// language destroys those already built, last first.
ParticleModuleBlock::ParticleModuleBlock(MemLabelId label)
    : initial(label)
    , shape(label)
    , emission(label)
    , size(label)
    , rotation(label)
    , color(label)
    , uv(label)
    , velocity(label)
    , inheritVelocity(label)
    , force(label)
    , externalForces(label)
    , clampVelocity(label)
    , noise(label)
    , sizeBySpeed(label)
    , rotationBySpeed(label)
    , colorBySpeed(label)
    , collision(label)
    , trail(label)
    , trigger(label)
    , sub(label)
    , lights(label)
    , customData(label)
{
}

// Follows the list order, so the trail module is reset after the lights module and not in its
// memory position.
void ParticleModuleBlock::ResetModules()
{
    initial.Reset();
    shape.Reset();
    emission.Reset();
    size.Reset();
    rotation.Reset();
    color.Reset();
    uv.Reset();
    velocity.Reset();
    inheritVelocity.Reset();
    force.Reset();
    externalForces.Reset();
    clampVelocity.Reset();
    noise.Reset();
    sizeBySpeed.Reset();
    rotationBySpeed.Reset();
    colorBySpeed.Reset();
    collision.Reset();
    trigger.Reset();
    sub.Reset();
    lights.Reset();
    trail.Reset();
    customData.Reset();
}

// Has to run once the modules have been read, since it takes its value from the initial module and
// overwrites the inherit-velocity module.
void ParticleModuleBlock::AfterRead(int storedSystemVersion)
{
    if (storedSystemVersion > 1)
        return;
    const float inherited = initial.GetLegacyInheritVelocity();
    // An old value of 0.3 becomes an enabled module with the constant 0.3; 0 or less leaves that
    // module as it is.
    if (inherited > 0.0f)
    {
        inheritVelocity.enabled = true;
        inheritVelocity.m_Curve.Reset(kMinMaxCurveScalar, inherited);
    }
}
