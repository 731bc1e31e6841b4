#pragma once
// The stored settings of a whole particle system that belong to no module: one cycle's duration,
// looping, simulation speed, start-up, what happens at the stop, the simulation space and the seed.
// Stored at the top level of the particle system's node, right before the module nodes; every
// transfer kind clamps the ranged fields.
#include <cstdint>

#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/Objects/Core/PPtr.h"

class Transform;

enum ParticleStopAction : int32_t
{
    kParticleStopActionNone = 0,
    kParticleStopActionDisable = 1,
    kParticleStopActionDestroy = 2,
    kParticleStopActionCallback = 3,
};

enum ParticleSimulationSpace : int32_t
{
    kParticleSimulationLocal = 0,
    kParticleSimulationWorld = 1,
    kParticleSimulationCustom = 2,
};

enum ParticleScalingMode : int32_t
{
    kParticleScalingHierarchy = 0,
    kParticleScalingLocal = 1,
    kParticleScalingShape = 2,
};

class PlaybackSettings
{
public:
    explicit PlaybackSettings(MemLabelId label);

    // Every field to its default; `startDelay` the constant 0.
    void Reset();
    // Prewarm needs looping; a prewarming system starts at once (`startDelay` the constant 0).
    void CheckConsistency();
    // The 14 stored fields in their stored order; reads of older data (the version is the particle
    // system node's) convert as the field's history asks.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve startDelay;           // scalars ≥ 0
    float lengthInSec;                // [0.0001, 100000]
    float simulationSpeed;            // [0, 100]
    uint32_t randomSeed;
    bool autoRandomSeed;
    bool looping;
    bool prewarm;
    bool playOnAwake;
    bool useUnscaledTime;
    bool useRigidbodyForVelocity;
    int32_t stopAction;               // ParticleStopAction, [0, 3]
    int32_t moveWithTransform;        // ParticleSimulationSpace, [0, 2]
    int32_t scalingMode;              // ParticleScalingMode, [0, 2]
    PPtr<Transform> moveWithCustomTransform;
};
