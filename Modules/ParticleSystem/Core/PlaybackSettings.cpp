/*
 * Holds a system's top-level settings to their ranges, whether they come from Reset, from edited
 * fields or from stored data. One Transfer body serves reading and writing, so the order of its
 * calls is the stored order. Earlier fields can steer later ones: autoRandomSeed has to be known
 * before the seed is handled. The rule tying looping, prewarm and start delay together is applied
 * by CheckConsistency, not by Transfer.
 */
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"

#include <algorithm>

#include "Modules/ParticleSystem/Curves/ClampedTransfers.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // [lo, hi]; NaN gives lo.
    float CoreClampFloat(float value, float lo, float hi)
    {
        // The test is negated because NaN fails every comparison; written as value < lo, it would
        // let NaN through to std::min and out again.
        if (!(value >= lo))
            return lo;
        return std::min(value, hi);
    }

    int32_t CoreClampInt(int32_t value, int32_t lo, int32_t hi) { return std::clamp(value, lo, hi); }
}

PlaybackSettings::PlaybackSettings(MemLabelId label) : startDelay(label)
{
    Reset();
}

void PlaybackSettings::Reset()
{
    startDelay.Reset(0, 0.0f);
    lengthInSec = 5.0f;
    simulationSpeed = 1.0f;
    randomSeed = 0;
    autoRandomSeed = true;
    looping = true;
    prewarm = false;
    playOnAwake = true;
    useUnscaledTime = false;
    useRigidbodyForVelocity = true;
    stopAction = kParticleStopActionNone;
    moveWithTransform = kParticleSimulationLocal;
    scalingMode = kParticleScalingLocal;
    moveWithCustomTransform = PPtr<Transform>();
}

void PlaybackSettings::CheckConsistency()
{
    lengthInSec = CoreClampFloat(lengthInSec, 0.0001f, 100000.0f);
    simulationSpeed = CoreClampFloat(simulationSpeed, 0.0f, 100.0f);
    stopAction = CoreClampInt(stopAction, 0, 3);
    moveWithTransform = CoreClampInt(moveWithTransform, 0, 2);
    scalingMode = CoreClampInt(scalingMode, 0, 2);
    ClampCurveAtLeastZero(startDelay);
    // Looping decides first. With looping off, prewarm on and a delay of 2, prewarm is cleared and
    // the delay stays 2; with both on, the delay becomes 0.
    if (!looping)
        prewarm = false;
    else if (prewarm)
        startDelay.Reset(0, 0.0f);
}

template<class TransferFunction>
void PlaybackSettings::Transfer(TransferFunction& transfer)
{
    const bool safeRead = transfer.IsSafeRead();

    transfer.Transfer(lengthInSec, "lengthInSec");
    lengthInSec = CoreClampFloat(lengthInSec, 0.0001f, 100000.0f);
    // Older data stores this as "speed"; the class registers that name.
    transfer.Transfer(simulationSpeed, "simulationSpeed");
    simulationSpeed = CoreClampFloat(simulationSpeed, 0.0f, 100.0f);
    transfer.Transfer(stopAction, "stopAction");
    stopAction = CoreClampInt(stopAction, 0, 3);
    transfer.Transfer(looping, "looping");
    transfer.Transfer(prewarm, "prewarm");
    transfer.Transfer(playOnAwake, "playOnAwake");
    transfer.Transfer(useUnscaledTime, "useUnscaledTime");
    transfer.Transfer(autoRandomSeed, "autoRandomSeed");
    transfer.Transfer(useRigidbodyForVelocity, "useRigidbodyForVelocity");
    // Closes the run of one-byte flags. Alignment is part of the stored layout, so moving or
    // dropping it would shift the fields that follow.
    transfer.Align();

    if (safeRead && transfer.IsOldVersion(1))
    {
        // The oldest data kept the delay as one number.
        float delay = 0.0f;
        transfer.Transfer(delay, "startDelay");
        // When the old number is absent, the delay keeps the value it had before the read.
        if (transfer.DidReadLastProperty())
        {
            startDelay.Reset(0, delay);
            // The lower scalar gets the same number, so both scalars agree on the old delay.
            startDelay.minScalar = delay;
        }
    }
    else
        transfer.Transfer(startDelay, "startDelay");
    // Placed after both branches so that an old single number is clamped like a curve: -1 becomes
    // 0.
    ClampCurveAtLeastZero(startDelay);
    transfer.Align();

    if (safeRead && transfer.IsOldVersion(4))
    {
        // Older data had a switch: on meant local space, off world space.
        bool local = true;
        transfer.Transfer(local, "moveWithTransform");
        if (transfer.DidReadLastProperty())
            moveWithTransform = local ? kParticleSimulationLocal : kParticleSimulationWorld;
    }
    else
        transfer.Transfer(moveWithTransform, "moveWithTransform");
    moveWithTransform = CoreClampInt(moveWithTransform, 0, 2);
    transfer.Align();

    transfer.Transfer(moveWithCustomTransform, "moveWithCustomTransform");

    // Nothing is read for this version; the mode is set to shape scaling, which differs from the
    // local default in Reset.
    if (safeRead && transfer.IsOldVersion(1))
        scalingMode = kParticleScalingShape;
    else
        transfer.Transfer(scalingMode, "scalingMode");
    scalingMode = CoreClampInt(scalingMode, 0, 2);

    if (safeRead && transfer.IsOldVersion(3))
    {
        // Older data had no switch: a seed of 0 (or none) asked for a new seed at every run.
        int32_t seed = 0;
        transfer.Transfer(seed, "randomSeed");
        randomSeed = uint32_t(seed);
        // Replaces the flag transferred above. A stored 42 gives the fixed seed 42, while 0 or an
        // absent value turns the automatic seed on.
        autoRandomSeed = seed == 0;
    }
    else
    {
        // With an automatic seed 0 is stored and a stored value is dropped.
        int32_t seed = autoRandomSeed ? 0 : int32_t(randomSeed);
        // The seed travels as a signed number and the casts restore it: 4000000000 is stored as
        // -294967296 and reads back as 4000000000.
        transfer.Transfer(seed, "randomSeed");
        // Writing never alters the member, and a read with the automatic seed on leaves the
        // current randomSeed in place.
        if (transfer.IsReading() && !autoRandomSeed && transfer.DidReadLastProperty())
            randomSeed = uint32_t(seed);
    }
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(PlaybackSettings)
