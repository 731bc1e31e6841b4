/*
 * Gives new particles their start values and begins each update of the living ones. Two fills
 * write the store in groups of four: FillQueued takes a timed batch and ages its particles to
 * match, FillImmediate starts them at age 0 and mixes in inheritedValues. Both share the helpers
 * for birth values, sizes and rotations, and draw from the module's one generator, so the order of
 * draws decides the result for a given seed. UpdateStage adds gravity to velocity and clears
 * animatedVelocity for the stages that add to it. The bindings map flat indices to settings,
 * curves and colours.
 */
#include "Modules/ParticleSystem/ParticleModules/InitialModule.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/Curves/ClampedTransfers.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/PhysicsModuleInterface.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace
{
    // This limit bounds the lifetime curve when it is transferred or animated. The two floors
    // further down bound the evaluated lifetime inside the fills, where 1 / lifetime is taken and
    // a value of 0 would give infinity.
    constexpr float kInitialMinStoredLifetime = 0.0001f;
    constexpr float kInitialCurveLimit = 100000.0f; // speed, size and gravity curves stay within it
    constexpr float kInitialQueuedMinLifetime = 0.000001f;
    constexpr float kInitialImmediateMinLifetime = 0.00001f;

    const char kInitialNoPhysicsGravityWarning[] =
        "The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default value  of "
        "9.81m/sec/sec for gravity. Disable stripping in Player Settings to fix this.";

    // Copies the bytes as they lie in memory, so the word keeps the channel order of ColorRGBA32
    // on any byte order, and memcpy avoids reading the struct through an unrelated pointer type.
    inline uint32_t InitialColorToWord(const ColorRGBA32& c)
    {
        uint32_t word;
        std::memcpy(&word, &c, sizeof(word));
        return word;
    }

    // a * b / 255 rounded exactly, for 8-bit channels.
    inline uint8_t InitialMultiplyChannel(uint8_t a, uint8_t b)
    {
        const uint32_t m = uint32_t(a) * uint32_t(b) + 128u;
        // Adding m >> 8 turns the division by 256 into one by 255. For 200 and 128, m is 25728, m
        // >> 8 is 100, and 25828 >> 8 gives 100, the rounded value of 100.39. A factor of 255
        // leaves the other channel unchanged.
        return uint8_t((m + (m >> 8)) >> 8);
    }

    // The third axis of the frame at unit length; (0, 0, 0) when it is too short to normalise.
    Vector3f InitialEmissionDirection(const Matrix4x4f& frame)
    {
        const Vector3f axis = frame.GetAxisZ();
        const float lengthSquared = axis.x * axis.x + axis.y * axis.y + axis.z * axis.z;
        // Written as a negated comparison so that a NaN length also takes this branch instead of
        // reaching the division.
        if (!(lengthSquared > 1e-30f))
            return Vector3f(0.0f, 0.0f, 0.0f);
        const float inverse = 1.0f / std::sqrt(lengthSquared);
        return Vector3f(axis.x * inverse, axis.y * inverse, axis.z * inverse);
    }

    // The lanes of a group of four starting at index that lie below count.
    inline size_t InitialLanesBelow(size_t index, size_t count)
    {
        // The test comes first because the subtraction is unsigned: index 12 with count 10 would
        // wrap to a huge number and yield 4 lanes instead of 0. Index 8 with count 10 gives 2.
        return index >= count ? 0 : std::min<size_t>(4, count - index);
    }

    inline void InitialFillCurveTimes(float time, float out[4])
    {
        out[0] = out[1] = out[2] = out[3] = time;
    }

    inline void InitialFloorAtZero(float values[4])
    {
        // std::max returns its first argument when the comparison is false, so with 0 in first
        // place a NaN becomes 0 too.
        for (int k = 0; k < 4; ++k)
            values[k] = std::max(0.0f, values[k]);
    }
}

// Set by the first no-physics gravity warning of the process. Updates of several systems run on
// worker threads at once, so the flag is taken atomically and only one of them logs.
static std::atomic<bool> s_InitialGravityWarningLogged{false};

bool InitialModuleGravityWarningWasLogged() { return s_InitialGravityWarningLogged.load(std::memory_order_relaxed); }

InitialModule::InitialModule(MemLabelId label)
    : startLifetime(label)
    , startSpeed(label)
    , startColor(label)
    , startSize(label)
    , startSizeY(label)
    , startSizeZ(label)
    , startRotationX(label)
    , startRotationY(label)
    , startRotation(label)
    , gravityModifier(label)
{
    // The generator starts from a fixed state, equal in all four lanes, until SeedGenerator
    // replaces it. Reset does not touch it, so resetting the settings does not restart the random
    // sequence.
    for (int k = 0; k < 4; ++k)
    {
        generator.x[k] = 0u;
        generator.y[k] = 1u;
        generator.z[k] = 0x6C078966u;
        generator.w[k] = 0x714ACB3Fu;
    }
    Reset();
}

void InitialModule::Reset()
{
    enabled = true;
    startLifetime.Reset(kMinMaxCurveScalar, 5.0f);
    startSpeed.Reset(kMinMaxCurveScalar, 5.0f);
    startColor.Reset(kMinMaxGradientColor);
    startSize.Reset(kMinMaxCurveScalar, 1.0f);
    startSizeY.Reset(kMinMaxCurveScalar, 1.0f);
    startSizeZ.Reset(kMinMaxCurveScalar, 1.0f);
    startRotationX.Reset(kMinMaxCurveScalar, 0.0f);
    startRotationY.Reset(kMinMaxCurveScalar, 0.0f);
    startRotation.Reset(kMinMaxCurveScalar, 0.0f);
    gravityModifier.Reset(kMinMaxCurveScalar, 0.0f);
    randomizeRotationDirection = 0.0f;
    maxNumParticles = 1000;
    size3D = false;
    rotation3D = false;
    inheritedValues = InitialInheritedValues();
    legacyInheritVelocity = 0.0f;
}

// ---- stored form ----------------------------------------------------------------------------------

// Node "InitialModule", version 3. Every clamp runs in every kind right after its
// field (a write stores the value as it was). The safe read takes the older forms: version 1 and
// below store "inheritVelocity" after "rotation3D"; version 2 and below store "gravityModifier" as a
// float, which becomes a constant curve (0 when absent).
template<class TransferFunction>
void InitialModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    // Set before the transfer, so the transfer starts from an enabled module whatever the object
    // held before.
    enabled = true;
    TransferEnabled(transfer);
    TransferClampedCurveField(startLifetime, "startLifetime", kInitialMinStoredLifetime, std::numeric_limits<float>::max(), transfer);
    TransferClampedCurveField(startSpeed, "startSpeed", -kInitialCurveLimit, kInitialCurveLimit, transfer);
    transfer.Transfer(startColor, "startColor");
    TransferClampedCurveField(startSize, "startSize", 0.0f, kInitialCurveLimit, transfer);
    TransferClampedCurveField(startSizeY, "startSizeY", 0.0f, kInitialCurveLimit, transfer);
    TransferClampedCurveField(startSizeZ, "startSizeZ", 0.0f, kInitialCurveLimit, transfer);
    TransferMinMaxCurveField(startRotationX, "startRotationX", transfer);
    TransferMinMaxCurveField(startRotationY, "startRotationY", transfer);
    TransferMinMaxCurveField(startRotation, "startRotation", transfer);
    TransferClamped01Float(randomizeRotationDirection, "randomizeRotationDirection", transfer);
    TransferNonNegativeInt(maxNumParticles, "maxNumParticles", transfer);
    TransferBoolField(size3D, "size3D", transfer);
    TransferBoolField(rotation3D, "rotation3D", transfer);
    // The alignment after the two bools is part of the stored layout. A field added between them
    // and this call, or a moved call, shifts everything read after it.
    transfer.Align();
    // Data of version 1 or below passes both old-version branches, first this one and then the
    // float gravity, in the order in which the fields were stored.
    if (transfer.IsOldVersion(1))
        transfer.Transfer(legacyInheritVelocity, "inheritVelocity");
    if (transfer.IsOldVersion(2))
    {
        float storedGravity = 0.0f;
        transfer.Transfer(storedGravity, "gravityModifier");
        // Reset makes the curve a constant before the clamp, so an older file ends up within the
        // same limits as the curve form in the other branch.
        gravityModifier.Reset(kMinMaxCurveScalar, storedGravity);
        ClampCurveSymmetric(gravityModifier);
    }
    else
        TransferClampedCurveField(gravityModifier, "gravityModifier", -kInitialCurveLimit, kInitialCurveLimit, transfer);
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(InitialModule)

// ---- generator ------------------------------------------------------------------------------------

void InitialModule::SeedGenerator(uint32_t seed) { generator.SetSeed(seed); }

void InitialModule::Draw(uint32_t out[4]) { generator.Next(out); }

// Each call advances the generator by one step of four values, whether or not the caller uses
// every lane. Adding, removing or reordering a call in the fills changes all the values drawn
// after it.
void InitialModule::Draw01(float out[4])
{
    uint32_t bits[4];
    Draw(bits);
    for (int k = 0; k < 4; ++k)
        out[k] = ParticleRandomBitsTo01(bits[k]);
}

// ---- gravity --------------------------------------------------------------------------------------

Vector3f InitialModule::GetGravity() const
{
    // A zero scalar returns before the physics interface is asked for, so such a module cannot
    // trigger the warning below. The modifier itself is not applied here; UpdateStage multiplies
    // it in.
    if (gravityModifier.scalar == 0.0f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    if (IPhysics* physics = GetIPhysics())
    {
        float gravity[3] = {0.0f, 0.0f, 0.0f};
        physics->GetGravity(gravity);
        return Vector3f(gravity[0], gravity[1], gravity[2]);
    }
    // exchange sets the flag and returns its former value in one step, so of several threads
    // arriving together just one sees false and logs. Relaxed order is enough because the flag
    // guards no other data.
    if (!s_InitialGravityWarningLogged.exchange(true, std::memory_order_relaxed))
        WarningString(kInitialNoPhysicsGravityWarning);
    return Vector3f(0.0f, -9.81f, 0.0f);
}

// ---- emission fills -------------------------------------------------------------------------------

namespace
{
    // What both fills give every new particle beyond the start values: place, direction, cleared
    // module velocity and the optional arrays' birth values.
    struct InitialBirthValues
    {
        Vector3f position;
        Vector3f direction;
        Vector3f birthEmitterVelocity;
        Vector3f axisOfRotation;
    };

    // Overwrites whatever the slot held before. The optional arrays are touched only behind their
    // flags. The velocity is assigned the direction alone, at unit length or zero; neither fill
    // multiplies startSpeed in. Anything that adds to velocity at birth has to run after this.
    void InitialWriteBirthValues(ParticleStore& store, size_t i, const InitialBirthValues& birth)
    {
        store.position[0][i] = birth.position.x;
        store.position[1][i] = birth.position.y;
        store.position[2][i] = birth.position.z;
        store.velocity[0][i] = birth.direction.x;
        store.velocity[1][i] = birth.direction.y;
        store.velocity[2][i] = birth.direction.z;
        for (int c = 0; c < 3; ++c)
            store.animatedVelocity[c][i] = 0.0f;
        if (store.hasAngularVelocity)
        {
            store.angularVelocity[2][i] = 0.0f;
            if (store.has3DRotation)
                store.angularVelocity[0][i] = store.angularVelocity[1][i] = 0.0f;
        }
        if (store.hasBirthEmitterVelocity)
        {
            store.birthEmitterVelocity[0][i] = birth.birthEmitterVelocity.x;
            store.birthEmitterVelocity[1][i] = birth.birthEmitterVelocity.y;
            store.birthEmitterVelocity[2][i] = birth.birthEmitterVelocity.z;
        }
        for (int c = 0; c < 3; ++c)
        {
            if (store.hasNoiseOutputA)
                store.noiseOutputA[c][i] = 0.0f;
            if (store.hasNoiseOutputB)
                store.noiseOutputB[c][i] = 0.0f;
        }
        // The speed modifier starts at 1, unlike the cleared arrays around it, which start at 0.
        if (store.hasSpeedModifier)
            store.speedModifier[i] = 1.0f;
        if (store.hasAxisOfRotation)
        {
            store.axisOfRotation[0][i] = birth.axisOfRotation.x;
            store.axisOfRotation[1][i] = birth.axisOfRotation.y;
            store.axisOfRotation[2][i] = birth.axisOfRotation.z;
        }
        for (int32_t a = 0; a < store.emitAccumulatorCount; ++a)
            store.emitAccumulator[a][i] = 0.0f;
        if (store.hasLightBits)
            ParticleStore::SetBit(store.lightBits, i, false);
        const bool hasCustomData[2] = {store.hasCustomData1, store.hasCustomData2};
        for (int stream = 0; stream < 2; ++stream)
            if (hasCustomData[stream])
                for (int c = 0; c < 4; ++c)
                    store.customData[stream][c][i] = 0.0f;
    }

    // Start sizes of the lanes (x always, y and z with 3D size) and the size after the size stages
    // begins as the start size.
    void InitialWriteSizes(ParticleStore& store, size_t i, float x, float y, float z)
    {
        // size and sizeMultiplier receive the same values here. The y and z arrays are written
        // only with has3DSize; otherwise the arguments for those axes are dropped.
        store.size[0][i] = x;
        if (store.has3DSize)
        {
            store.size[1][i] = y;
            store.size[2][i] = z;
        }
        if (store.hasSizeMultiplier)
        {
            store.sizeMultiplier[0][i] = x;
            if (store.has3DSize)
            {
                store.sizeMultiplier[1][i] = y;
                store.sizeMultiplier[2][i] = z;
            }
        }
    }

    constexpr float kInitialUnitScale[3] = {1.0f, 1.0f, 1.0f};
    constexpr float kInitialNoRotationOffset[3] = {0.0f, 0.0f, 0.0f};

    inline float InitialDirectionSign(uint32_t seed, float threshold)
    {
        // The sign comes from the particle's seed, not from the generator, so it uses up no draw
        // and can be worked out again from the stored seed. A threshold of 0.25 gives -1 for
        // random values up to 0.25; at a threshold of 1 no value in 0 to 1 exceeds it and the sign
        // is -1 throughout.
        return ParticleRandom01(seed, InitialModule::kRotationDirectionRandomOffset) > threshold ? 1.0f : -1.0f;
    }
    // Draws the start sizes of a group (x, then y and z with per-axis sizes) and writes the lanes:
    // each axis floored at 0 and times its scale; without size3D y and z take the x value.
    void InitialDrawStartSizes(InitialModule& module, ParticleStore& store, size_t index, size_t lanes, const float times[4],
                               const float scale[3])
    {
        float random[4];
        float sizeX[4], sizeY[4], sizeZ[4];
        module.Draw01(random);
        module.startSize.Evaluate4(times, random, sizeX);
        InitialFloorAtZero(sizeX);
        std::copy(sizeX, sizeX + 4, sizeY);
        std::copy(sizeX, sizeX + 4, sizeZ);
        // Both the store's arrays and the module's switch are needed for separate axes. The group
        // then takes three draws instead of one, so switching size3D also changes the rotations
        // and colours drawn later from the same seed.
        if (store.has3DSize && module.size3D)
        {
            module.Draw01(random);
            module.startSizeY.Evaluate4(times, random, sizeY);
            InitialFloorAtZero(sizeY);
            module.Draw01(random);
            module.startSizeZ.Evaluate4(times, random, sizeZ);
            InitialFloorAtZero(sizeZ);
        }
        // All four lanes were evaluated, but only those inside the range are written, which keeps
        // a short last group from running past the end. The scale multiplies after the floor.
        for (size_t k = 0; k < lanes; ++k)
            InitialWriteSizes(store, index + k, scale[0] * sizeX[k], scale[1] * sizeY[k], scale[2] * sizeZ[k]);
    }

    // Draws the start rotations of a group (z, then x and y with rotation3D) and writes the lanes as
    // sign x (offset + value); without rotation3D x and y are 0.
    void InitialDrawStartRotations(InitialModule& module, ParticleStore& store, size_t index, size_t lanes,
                                   const float times[4], const float sign[4], const float offset[3])
    {
        float random[4];
        float rotation[4];
        module.Draw01(random);
        module.startRotation.Evaluate4(times, random, rotation);
        // The sign covers the offset as well as the drawn value: with sign -1, offset 10 and value
        // 30 the result is -40.
        for (size_t k = 0; k < lanes; ++k)
            store.rotation[2][index + k] = sign[k] * (offset[2] + rotation[k]);
        // The z rotation is complete at this point. A store without 3D rotation leaves before the
        // x and y draws, even if the module has rotation3D set.
        if (!store.has3DRotation)
            return;
        float rotationX[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        float rotationY[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        if (module.rotation3D)
        {
            module.Draw01(random);
            module.startRotationX.Evaluate4(times, random, rotationX);
            module.Draw01(random);
            module.startRotationY.Evaluate4(times, random, rotationY);
            for (size_t k = 0; k < 4; ++k)
            {
                rotationX[k] = sign[k] * (offset[0] + rotationX[k]);
                rotationY[k] = sign[k] * (offset[1] + rotationY[k]);
            }
        }
        for (size_t k = 0; k < lanes; ++k)
        {
            store.rotation[0][index + k] = rotationX[k];
            store.rotation[1][index + k] = rotationY[k];
        }
    }
}

// Fills the store from nextIndex on and moves nextIndex forward, so that successive batches can
// follow one another. Birth times are spread over the batch, and a particle that was due earlier
// starts out older. The draws per group are lifetime, seeds, sizes, rotations, colour.
void InitialModule::FillQueued(const PlaybackSettings& settings, ParticleStore& store, const Matrix4x4f& emissionFrame,
                               const Vector3f& emitterVelocity, const ParticleEmissionBatch& batch, size_t& nextIndex)
{
    InitialBirthValues birth;
    birth.position = emissionFrame.GetPosition();
    birth.direction = InitialEmissionDirection(emissionFrame);
    birth.birthEmitterVelocity = emitterVelocity;
    birth.axisOfRotation = Vector3f(0.0f, 0.0f, 1.0f);

    float times[4];
    // Start curves are evaluated at the batch's place in the system's playback length, one time
    // for the whole batch: 2 seconds into a length of 5 gives 0.4.
    InitialFillCurveTimes(batch.playbackTime / settings.lengthInSec, times);
    const size_t storeCount = store.GetParticleCount();

    for (uint32_t first = 0; first < batch.count; first += 4)
    {
        float random[4];
        float lifetime[4];
        Draw01(random);
        startLifetime.Evaluate4(times, random, lifetime);
        float remaining[4];
        bool anyAlive = false;
        for (uint32_t k = 0; k < 4; ++k)
        {
            // Keeps the lifetime above 0, since both the inverse lifetime and the age below divide
            // by it.
            lifetime[k] = std::max(kInitialQueuedMinLifetime, lifetime[k]);
            const uint32_t q = first + k;
            // The time the particle has already lived. With offset 0.1, interval 0.05 and phase
            // 0.5, particle 2 has lived 0.1 + 0.05 x 2.5 = 0.225 seconds. From batch.limit on, the
            // particles share the plain offset.
            const float lived = q < batch.limit ? batch.offset + batch.interval * (batch.phase + float(q)) : batch.offset;
            remaining[k] = lifetime[k] - lived;
            // The spare lanes of the batch's last group do not keep it alive.
            anyAlive = anyAlive || (q < batch.count && remaining[k] > 0.0f);
        }
        // A group is dropped only when none of its real particles has time left. It then takes no
        // slots and has used just the lifetime draw. If one survives, the whole group is stored,
        // including members that have already expired.
        if (!anyAlive)
            continue;

        const size_t index = nextIndex;
        // Advances by the size of the group even where the store is too small for it. With 6
        // particles in the store and nextIndex 4, two lanes are written and nextIndex becomes 8;
        // the next group then writes none but still makes its draws.
        nextIndex += std::min<uint32_t>(4, batch.count - first);
        const size_t lanes = InitialLanesBelow(index, storeCount);

        uint32_t seeds[4];
        Draw(seeds);
        for (size_t k = 0; k < lanes; ++k)
        {
            const size_t i = index + k;
            store.randomSeed[i] = seeds[k];
            InitialWriteBirthValues(store, i, birth);
            store.invStartLifetime[i] = 1.0f / lifetime[k];
            // Age as a percentage: a lifetime of 5 with 4.775 remaining gives 4.5. An expired
            // member of a kept group gets 100 or more, for example 120 for a lifetime of 1 that
            // was due 1.2 seconds ago.
            store.ageFraction[i] = (1.0f - remaining[k] / lifetime[k]) * 100.0f;
        }

        InitialDrawStartSizes(*this, store, index, lanes, times, kInitialUnitScale);
        float sign[4];
        // Computed for all four lanes, since the rotation helper combines the signs with full
        // groups before it writes the valid lanes.
        for (size_t k = 0; k < 4; ++k)
            sign[k] = InitialDirectionSign(seeds[k], randomizeRotationDirection);
        InitialDrawStartRotations(*this, store, index, lanes, times, sign, kInitialNoRotationOffset);

        ColorRGBA32 colors[4];
        Draw01(random);
        startColor.Evaluate4(times, random, colors);
        for (size_t k = 0; k < lanes; ++k)
            store.color[index + k] = InitialColorToWord(colors[k]);
    }
}

// Fills the slots from first up to count, where count is the end of the range and not its length:
// first 10 and count 15 give one group of four and one of a single particle. inheritedValues is
// read from the module, so it has to be set before the call and applies to every particle of it.
void InitialModule::FillImmediate(ParticleStore& store, const Matrix4x4f& emissionFrame, const float curveTimes[4],
                                  size_t first, size_t count)
{
    const InitialInheritedValues& inherited = inheritedValues;
    InitialBirthValues birth;
    birth.position = emissionFrame.GetPosition();
    birth.direction = InitialEmissionDirection(emissionFrame);
    // Starts at zero because this fill is given no emitter velocity.
    // InheritVelocityModule::ApplyAtBirth can store one afterwards.
    birth.birthEmitterVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    birth.axisOfRotation = Vector3f(inherited.rotationAxis[0], inherited.rotationAxis[1], inherited.rotationAxis[2]);
    count = std::min(count, store.GetParticleCount());

    for (size_t index = first; index < count; index += 4)
    {
        const size_t lanes = InitialLanesBelow(index, count);
        uint32_t seeds[4];
        // Seeds are drawn before the lifetime here but after it in FillQueued, so the same
        // generator state gives different particles in the two fills.
        Draw(seeds);
        float sign[4];
        for (size_t k = 0; k < 4; ++k)
            sign[k] = InitialDirectionSign(seeds[k], randomizeRotationDirection);

        float random[4];
        float lifetime[4];
        Draw01(random);
        startLifetime.Evaluate4(curveTimes, random, lifetime);
        // The floor is applied after the inherited factor, so a factor of 0 still leaves a
        // positive lifetime and a finite inverse, at most about 100000.
        for (size_t k = 0; k < 4; ++k)
            lifetime[k] = std::max(kInitialImmediateMinLifetime, inherited.lifetimeFactor * lifetime[k]);
        for (size_t k = 0; k < lanes; ++k)
        {
            const size_t i = index + k;
            store.randomSeed[i] = seeds[k];
            InitialWriteBirthValues(store, i, birth);
            store.ageFraction[i] = 0.0f;
            store.invStartLifetime[i] = 1.0f / lifetime[k];
            if (store.hasTriggerBits)
                ParticleStore::SetBit(store.triggerBits, i, false);
            if (store.hasTrailData)
            {
                // An empty ring: newest lies one slot behind oldest, counted around the end. With
                // 8 points newest is 7 and oldest is 0.
                store.trailRings.newest[i] = store.trailRings.maxPoints - 1;
                store.trailRings.oldest[i] = 0;
                store.trailRings.count[i] = 0;
            }
            if (store.hasTrailExtra)
                store.trailExtra[i] = inherited.parentSeed;
        }

        InitialDrawStartSizes(*this, store, index, lanes, curveTimes, inherited.sizeScale);
        InitialDrawStartRotations(*this, store, index, lanes, curveTimes, sign, inherited.rotationOffset);

        ColorRGBA32 colors[4];
        Draw01(random);
        startColor.Evaluate4(curveTimes, random, colors);
        for (size_t k = 0; k < lanes; ++k)
        {
            ColorRGBA32 c = colors[k];
            // Each channel of the drawn colour is scaled by the inherited one, with 255 as the
            // neutral value, so the inherited colour can darken a channel but not raise it.
            c.r = InitialMultiplyChannel(c.r, inherited.color.r);
            c.g = InitialMultiplyChannel(c.g, inherited.color.g);
            c.b = InitialMultiplyChannel(c.b, inherited.color.b);
            c.a = InitialMultiplyChannel(c.a, inherited.color.a);
            store.color[index + k] = InitialColorToWord(c);
        }
    }
}

// ---- update stage ---------------------------------------------------------------------------------

void InitialModule::UpdateStage(const PlaybackSettings& settings, const PlaybackState& state, ParticleStore& store,
                                size_t from, size_t to, const float deltaTimes[4], bool rotationRewritesAngularVelocity) const
{
    // An empty range returns before GetGravity, so it cannot log the missing-physics warning.
    to = std::min(to, store.GetParticleCount());
    if (from >= to)
        return;
    // The gravity curve follows the system's playback time, not the age of a particle, so one time
    // serves the whole range.
    const float time = state.playbackTime / settings.lengthInSec;
    const Vector3f gravity = GetGravity();
    const bool worldSpace = settings.moveWithTransform == 1;
    // Gravity is given in world axes. World simulation uses it as it is; otherwise it is turned
    // into the space in which the store's velocities are kept.
    auto toSimulationSpace = [&](const Vector3f& v) { return worldSpace ? v : state.worldToSimulation.MultiplyVector3(v); };

    const int mode = gravityModifier.GetMode();
    // In the two random modes the modifier differs per particle, so the steps hold gravity times
    // delta time alone and the modifier is multiplied in per particle. The random value comes from
    // the stored seed, which keeps a particle at the same point between the two bounds in every
    // update.
    if (mode == kMinMaxCurveTwoCurves || mode == kMinMaxCurveTwoScalars)
    {
        Vector3f step[4];
        for (int k = 0; k < 4; ++k)
            step[k] = toSimulationSpace(Vector3f(gravity.x * deltaTimes[k], gravity.y * deltaTimes[k], gravity.z * deltaTimes[k]));
        for (size_t i = from; i < to; ++i)
        {
            // Delta times are assigned by position within the range, not by absolute index: with
            // from 6, particle 9 uses lane 3. The caller's four values have to be laid out from
            // the same start.
            const Vector3f& g = step[(i - from) & 3];
            const float m = gravityModifier.Evaluate(time, ParticleRandom01(store.randomSeed[i], kGravityRandomOffset));
            store.velocity[0][i] += g.x * m;
            store.velocity[1][i] += g.y * m;
            store.velocity[2][i] += g.z * m;
        }
    }
    else if (gravity.x * gravity.x + gravity.y * gravity.y + gravity.z * gravity.z > std::bit_cast<float>(0x322BCC76u))
    {
        // One modifier serves every particle here, so it goes into the four steps at once. A
        // constant is read directly; a single curve has no use for the random argument.
        const float m = mode == kMinMaxCurveScalar ? gravityModifier.scalar : gravityModifier.Evaluate(time, 0.0f);
        Vector3f step[4];
        for (int k = 0; k < 4; ++k)
        {
            const float f = m * deltaTimes[k];
            step[k] = toSimulationSpace(Vector3f(gravity.x * f, gravity.y * f, gravity.z * f));
        }
        for (size_t i = from; i < to; ++i)
        {
            const Vector3f& g = step[(i - from) & 3];
            store.velocity[0][i] += g.x;
            store.velocity[1][i] += g.y;
            store.velocity[2][i] += g.z;
        }
    }

    // animatedVelocity holds the contributions of one update only. Stages such as
    // InheritVelocityModule::Update add to it, so they have to run after this clear; velocity, by
    // contrast, keeps the gravity gained so far.
    for (int c = 0; c < 3; ++c)
        std::fill(store.animatedVelocity[c].begin() + from, store.animatedVelocity[c].begin() + to, 0.0f);
    // Cleared only when the caller says the rotation stage writes these values again; otherwise
    // they carry over. Without 3D rotation the loop starts at axis 2, because x and y are then not
    // in use.
    if (store.hasAngularVelocity && rotationRewritesAngularVelocity)
        for (int c = store.has3DRotation ? 0 : 2; c < 3; ++c)
            std::fill(store.angularVelocity[c].begin() + from, store.angularVelocity[c].begin() + to, 0.0f);
}

// ---- animation bindings ---------------------------------------------------------------------------

namespace
{
    // The order is the index used by the enum, the switch in InitialFindCurveBinding and the
    // colour offset below. An entry inserted in the middle shifts all of them.
    const ParticlePropertyPath kInitialBindingPaths[InitialModulePropertyBindings::kPropertyCount] = {
        {"looping", true},
        {"simulationSpeed", false},
        {"startDelay", false},
        {"InitialModule.startLifetime.scalar", false},
        {"InitialModule.startLifetime.minScalar", false},
        {"InitialModule.startSpeed.scalar", false},
        {"InitialModule.startSpeed.minScalar", false},
        {"InitialModule.startSize.scalar", false},
        {"InitialModule.startSize.minScalar", false},
        {"InitialModule.startSizeY.scalar", false},
        {"InitialModule.startSizeY.minScalar", false},
        {"InitialModule.startSizeZ.scalar", false},
        {"InitialModule.startSizeZ.minScalar", false},
        {"InitialModule.startRotationX.scalar", false},
        {"InitialModule.startRotationX.minScalar", false},
        {"InitialModule.startRotationY.scalar", false},
        {"InitialModule.startRotationY.minScalar", false},
        {"InitialModule.startRotation.scalar", false},
        {"InitialModule.startRotation.minScalar", false},
        {"InitialModule.startColor.minColor.r", false},
        {"InitialModule.startColor.minColor.g", false},
        {"InitialModule.startColor.minColor.b", false},
        {"InitialModule.startColor.minColor.a", false},
        {"InitialModule.startColor.maxColor.r", false},
        {"InitialModule.startColor.maxColor.g", false},
        {"InitialModule.startColor.maxColor.b", false},
        {"InitialModule.startColor.maxColor.a", false},
        {"InitialModule.randomizeRotationDirection", false},
        {"InitialModule.gravityModifier.scalar", false},
        {"InitialModule.gravityModifier.minScalar", false},
    };

    enum InitialBindingIndex : uint32_t
    {
        kInitialBindLooping = 0,
        kInitialBindSimulationSpeed = 1,
        kInitialBindStartDelay = 2,
        kInitialBindFirstCurve = 3,     // scalar and minScalar of the curves up to startRotation
        kInitialBindFirstColor = 19,    // minColor r, g, b, a, then maxColor r, g, b, a
        kInitialBindRotationDirection = 27,
        kInitialBindGravity = 28,       // gravityModifier scalar and minScalar
    };

    // The same limits as in Transfer, so an animated lifetime stays within what a loaded one may
    // hold.
    constexpr ParticleCurveRange kInitialLifetimeRange{kInitialMinStoredLifetime, std::numeric_limits<float>::max()};

    // The curve a curve key addresses, with the range its writes keep (null: only rebuilt); false
    // for the other keys.
    template<class Module, class Curve>
    bool InitialFindCurveBinding(Module& module, uint32_t index, Curve*& curve, const ParticleCurveRange*& range, bool& isMinScalar)
    {
        // Each curve has its scalar key first, its minScalar key second.
        isMinScalar = index % 2 == (index < kInitialBindGravity ? 0u : 1u);
        // Below the gravity keys the scalar has the odd index: 5 is startSpeed.scalar and 6 its
        // minScalar. Gravity starts on an even index, so 28 is its scalar and 29 its minScalar.
        // isMinScalar is set for other keys as well and means something only when the result is
        // true.
        switch (index)
        {
            case 3: case 4: curve = &module.startLifetime; range = &kInitialLifetimeRange; return true;
            case 5: case 6: curve = &module.startSpeed; range = &kParticleCurveRangeSigned; return true;
            case 7: case 8: curve = &module.startSize; range = &kParticleCurveRangeNonNegative; return true;
            case 9: case 10: curve = &module.startSizeY; range = &kParticleCurveRangeNonNegative; return true;
            case 11: case 12: curve = &module.startSizeZ; range = &kParticleCurveRangeNonNegative; return true;
            case 13: case 14: curve = &module.startRotationX; range = nullptr; return true;
            case 15: case 16: curve = &module.startRotationY; range = nullptr; return true;
            case 17: case 18: curve = &module.startRotation; range = nullptr; return true;
            case 28: case 29: curve = &module.gravityModifier; range = &kParticleCurveRangeSigned; return true;
            default: return false;
        }
    }

    inline bool InitialIsColorBinding(uint32_t index)
    {
        // Covers 19 to 26. Less the first index, a key becomes channel 0 to 7, with the minimum
        // colour first: 23 becomes 4, the red of maxColor.
        return index >= kInitialBindFirstColor && index < kInitialBindRotationDirection;
    }
}

void InitialModulePropertyBindings::AddBindings(dynamic_array<PropertyBindingEntry>& entries) const
{
    AppendParticlePropertyBindings(entries, *this, kInitialBindingPaths, kPropertyCount);
}

float InitialModulePropertyBindings::GetFloatValue(const ParticleSystem& system, uint32_t index) const
{
    const PlaybackSettings& settings = system.GetSettings();
    const InitialModule& module = system.GetModules().initial;
    switch (index)
    {
        case kInitialBindLooping: return ParticleSwitchToFloat(settings.looping);
        case kInitialBindSimulationSpeed: return settings.simulationSpeed;
        case kInitialBindStartDelay: return settings.startDelay.scalar;
        case kInitialBindRotationDirection: return module.randomizeRotationDirection;
        default: break;
    }
    if (InitialIsColorBinding(index))
        return GetParticleGradientChannel(module.startColor, index - kInitialBindFirstColor);
    // The module is const here, so the shared lookup yields a pointer to a const curve;
    // SetFloatValue uses the same lookup for a writable one. The range plays no part in reading.
    // An index that matches nothing reads as 0.
    const MinMaxCurve* curve = nullptr;
    const ParticleCurveRange* range = nullptr;
    bool isMinScalar = false;
    if (InitialFindCurveBinding(module, index, curve, range, isMinScalar))
        return isMinScalar ? curve->minScalar : curve->scalar;
    return 0.0f;
}

void InitialModulePropertyBindings::SetFloatValue(ParticleSystem& system, uint32_t index, float value) const
{
    // The main settings are written without completing the system's jobs.
    PlaybackSettings& settings = system.GetSettings();
    switch (index)
    {
        case kInitialBindLooping: settings.looping = ParticleFloatToSwitch(value); return;
        case kInitialBindSimulationSpeed: settings.simulationSpeed = std::clamp(value, 0.0f, 100.0f); return;
        case kInitialBindStartDelay:
            settings.startDelay.scalar = value;
            // The curve keeps a form derived from its scalar, which has to be rebuilt after a
            // direct write.
            settings.startDelay.RebuildOptimized();
            return;
        default: break;
    }

    InitialModule& module = system.GetModules().initial;
    if (index == kInitialBindRotationDirection)
    {
        // The fills read this value, so the jobs are synced before it changes. The clamp to 0..1
        // matches the one applied on transfer.
        system.SyncJobs(true);
        module.randomizeRotationDirection = std::clamp(value, 0.0f, 1.0f);
        return;
    }
    if (InitialIsColorBinding(index))
    {
        SetParticleGradientChannel(system, module.startColor, index - kInitialBindFirstColor, value);
        return;
    }
    MinMaxCurve* curve = nullptr;
    const ParticleCurveRange* range = nullptr;
    bool isMinScalar = false;
    // An unknown index is ignored and nothing is written.
    if (!InitialFindCurveBinding(module, index, curve, range, isMinScalar))
        return;
    if (isMinScalar)
        SetParticleCurveMinScalar(system, *curve, value, range);
    else
        SetParticleCurveScalar(system, *curve, value, range);
}
