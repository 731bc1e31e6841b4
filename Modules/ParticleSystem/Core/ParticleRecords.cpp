/*
 * Copies particles between the store's separate per-component arrays and the flat records scripts
 * use, in both directions. GetParticles and SetParticles are the script-facing entry points: they
 * create the optional arrays first and then hand the copying to PackParticles or UnpackParticles,
 * which adapt to the arrays the store has and create none. Writing is the heavier path: records
 * are clamped and scanned, the store is sized, filled and purged of finished particles, and only
 * then are the bounds and the renderer brought up to date.
 */
#include "Modules/ParticleSystem/Core/ParticleRecords.h"

#include <algorithm>
#include <cmath>

#include "Modules/ParticleSystem/Core/EmitterTransform.h"
#include "Modules/ParticleSystem/Core/ParticleBounds.h"
#include "Modules/ParticleSystem/Core/ParticleRendererLink.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleUpdateContext.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"

namespace
{
    // The accumulators scripts see.
    constexpr int kScriptEmitAccumulators = 2;

    // The store keeps x, y and z in three arrays, a record keeps them side by side; the argument
    // order picks the direction of the copy.
    void ScriptCopy3(dynamic_array<float> const (&from)[3], size_t i, float (&to)[3])
    {
        for (int c = 0; c < 3; ++c)
            to[c] = from[c][i];
    }
    void ScriptCopy3(const float (&from)[3], dynamic_array<float> (&to)[3], size_t i)
    {
        for (int c = 0; c < 3; ++c)
            to[c][i] = from[c];
    }

    // A record's remaining life as a share of its start lifetime, in percent; 0 when the start
    // lifetime gives no share (0 or +inf).
    float ScriptAgeFraction(const ParticleRecord& record)
    {
        const float start = record.startLifetime;
        // Both cases would otherwise divide to NaN (0 / 0, or inf / inf), and a NaN age never
        // compares as past the end.
        if (start == 0.0f || std::isinf(start))
            return 0.0f;
        // The elapsed part of the life: start 4 and remaining 1 give (4 - 1) / 4 * 100 = 75.
        return (start - record.remainingLifetime) / start * 100.0f;
    }
}

// No range check is made: first + n must not exceed the store's particle count.
void PackParticles(const ParticleStore& store, ParticleRecord* records, size_t n, size_t first)
{
    for (size_t k = 0; k < n; ++k)
    {
        const size_t i = first + k;
        ParticleRecord& record = records[k];
        ScriptCopy3(store.position, i, record.position);
        ScriptCopy3(store.velocity, i, record.velocity);
        ScriptCopy3(store.animatedVelocity, i, record.animatedVelocity);
        if (store.hasBirthEmitterVelocity)
            ScriptCopy3(store.birthEmitterVelocity, i, record.birthEmitterVelocity);
        else
            std::fill(std::begin(record.birthEmitterVelocity), std::end(record.birthEmitterVelocity), 0.0f);
        if (store.hasAxisOfRotation)
            ScriptCopy3(store.axisOfRotation, i, record.axisOfRotation);
        else
        {
            record.axisOfRotation[0] = 0.0f;
            record.axisOfRotation[1] = 0.0f;
            record.axisOfRotation[2] = 1.0f;
        }
        // The flag decides, not the arrays: EnsureArraysForModules can switch has3DRotation off
        // after x and y have been in use, and their old values must not show up in a record.
        record.rotation[0] = store.has3DRotation ? store.rotation[0][i] : 0.0f;
        record.rotation[1] = store.has3DRotation ? store.rotation[1][i] : 0.0f;
        record.rotation[2] = store.rotation[2][i];
        // Without angular velocity arrays the record says the particle does not spin.
        const bool spin = store.hasAngularVelocity;
        record.angularVelocity[0] = spin && store.has3DRotation ? store.angularVelocity[0][i] : 0.0f;
        record.angularVelocity[1] = spin && store.has3DRotation ? store.angularVelocity[1][i] : 0.0f;
        record.angularVelocity[2] = spin ? store.angularVelocity[2][i] : 0.0f;
        record.startSize[0] = store.size[0][i];
        record.startSize[1] = store.has3DSize ? store.size[1][i] : store.size[0][i];
        record.startSize[2] = store.has3DSize ? store.size[2][i] : store.size[0][i];
        record.startColor = store.color[i];
        record.randomSeed = store.randomSeed[i];
        // The store keeps the inverse, so 0.25 becomes 4, and an age of 75 then leaves 4 * (1 -
        // 0.75) = 1. An inverse of 0 gives an infinite start and remaining lifetime.
        record.startLifetime = 1.0f / store.invStartLifetime[i];
        record.remainingLifetime = record.startLifetime * (1.0f - store.ageFraction[i] * 0.01f);
        for (int a = 0; a < 2; ++a)
            record.emitAccumulator[a] = a < store.emitAccumulatorCount ? store.emitAccumulator[a][i] : 0.0f;
    }
}

// Optional values whose array is off are dropped silently, so a caller that wants them kept has to
// create the arrays beforehand, as SetParticles does.
void UnpackParticles(ParticleStore& store, const ParticleRecord* records, size_t n, size_t first)
{
    for (size_t k = 0; k < n; ++k)
    {
        const size_t i = first + k;
        const ParticleRecord& record = records[k];
        ScriptCopy3(record.position, store.position, i);
        ScriptCopy3(record.velocity, store.velocity, i);
        ScriptCopy3(record.animatedVelocity, store.animatedVelocity, i);
        store.rotation[2][i] = record.rotation[2];
        if (store.has3DRotation)
        {
            store.rotation[0][i] = record.rotation[0];
            store.rotation[1][i] = record.rotation[1];
        }
        if (store.hasAngularVelocity)
        {
            store.angularVelocity[2][i] = record.angularVelocity[2];
            if (store.has3DRotation)
            {
                store.angularVelocity[0][i] = record.angularVelocity[0];
                store.angularVelocity[1][i] = record.angularVelocity[1];
            }
        }
        if (store.hasAxisOfRotation)
            ScriptCopy3(record.axisOfRotation, store.axisOfRotation, i);
        if (store.hasBirthEmitterVelocity)
            ScriptCopy3(record.birthEmitterVelocity, store.birthEmitterVelocity, i);
        store.size[0][i] = record.startSize[0];
        if (store.has3DSize)
        {
            store.size[1][i] = record.startSize[1];
            store.size[2][i] = record.startSize[2];
        }
        store.color[i] = record.startColor;
        store.randomSeed[i] = record.randomSeed;
        // Remaining life is not stored; it survives only as this age together with the inverse
        // below.
        store.ageFraction[i] = ScriptAgeFraction(record);
        // An infinite start lifetime gives 0 here, so the simulation's ageing adds nothing and the
        // particle does not expire by age.
        store.invStartLifetime[i] = 1.0f / record.startLifetime;
        for (int a = 0; a < store.emitAccumulatorCount && a < 2; ++a)
            store.emitAccumulator[a][i] = record.emitAccumulator[a];
        // A record carries no trigger state, so the bit left by the slot's previous particle is
        // cleared.
        if (store.hasTriggerBits)
            ParticleStore::SetBit(store.triggerBits, i, false);
    }
}

void GetParticles(ParticleSystem& system, ParticleRecord* records, size_t n)
{
    ParticleStore& store = system.GetStore();
    // Records past the particle count are left untouched and the clipped n is not returned.
    n = std::min(n, store.GetParticleCount());
    // Reading can therefore change the store: the arrays created here stay with it afterwards.
    store.EnsureAxisOfRotation();
    store.EnsureEmitAccumulators(kScriptEmitAccumulators);
    PackParticles(store, records, n, 0);
}

void SetParticles(ParticleSystem& system, ParticleRecord* records, size_t n)
{
    PlaybackState& state = system.GetState();
    ParticleStore& store = system.GetStore();
    state.proceduralBroken = true;

    bool uses3DRotation = false;
    bool uses3DSize = false;
    for (size_t k = 0; k < n; ++k)
    {
        ParticleRecord& record = records[k];
        // Without this, remaining 7 with start 5 would unpack to an age of -40; lowered to 5 it
        // unpacks to 0.
        record.remainingLifetime = std::min(record.remainingLifetime, record.startLifetime);
        // Only raised here, so smaller records do not shrink a maximum reached earlier.
        state.maxSize = std::max({state.maxSize, record.startSize[0], record.startSize[1], record.startSize[2]});
        uses3DRotation = uses3DRotation || record.rotation[0] != 0.0f || record.rotation[1] != 0.0f || record.angularVelocity[0] != 0.0f ||
                         record.angularVelocity[1] != 0.0f;
        uses3DSize = uses3DSize || record.startSize[1] != record.startSize[0] || record.startSize[2] != record.startSize[0];
    }
    // This must precede the unpacking, which copies x and y only when has3DRotation is set. The
    // script flag then stops EnsureArraysForModules from switching it off when no module asks for
    // 3D rotation.
    if (!state.script3DRotation && uses3DRotation)
    {
        store.Ensure3DRotation();
        state.script3DRotation = true;
    }
    if (!state.script3DSize && uses3DSize)
    {
        store.Ensure3DSize();
        state.script3DSize = true;
    }

    store.EnsureAxisOfRotation();
    store.EnsureEmitAccumulators(kScriptEmitAccumulators);
    // Capacity goes up in blocks of 32: 33 records reserve 64 slots, 0 reserve none.
    store.Reserve((n + 31) / 32 * 32);
    store.Resize(n);
    UnpackParticles(store, records, n, 0);

    // Records whose life is over (none left, or aged past the end) do not come back. The context
    // has no sub-emitters: a script's removal is no death.
    ParticleUpdateContext context;
    context.system = &system;
    size_t count = n;
    // Going down from the last slot leaves the slots below k as they were unpacked, so records[k]
    // still describes slot k when it is tested.
    for (size_t k = n; k-- > 0;)
        if (!(records[k].remainingLifetime > 0.0f) || store.ageFraction[k] > 100.0f)
            store.KillParticle(context, k, count);
    // KillParticle lowers count; the store takes on the final size here, before the bounds are
    // computed.
    store.Resize(count);
    UpdateBounds(system);

    // The two link calls below check for a renderer themselves; this test also spares the
    // transform update when there is none.
    if (HasParticleRenderer(system))
    {
        UpdateEmitterTransform(system);
        RefreshParticleRendererSceneNode(system);
        SetParticleRendererRenderingFlag(system, true);
    }
}
