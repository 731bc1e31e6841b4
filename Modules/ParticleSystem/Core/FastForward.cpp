// Fast-forward: a system that can be advanced in closed form records the emission of each step
// instead of stepping its particles, lets the records age, and afterwards rebuilds the particles
// from the records (start values, then position and velocity from start speed and gravity).
#include <algorithm>

#include "Modules/ParticleSystem/Core/ParticleSimulation.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleUpdateContext.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"

namespace
{
    constexpr float kFastForwardDeadAge = 100.0f;

    uint64_t FastForwardRecordTotal(const PlaybackState& state)
    {
        uint64_t total = 0;
        for (const ParticleEmissionRecord& record : state.emissionRecords)
            total += uint64_t(std::max(record.count, 0));
        return total;
    }
}

void RecordEmission(ParticleSystem& system, uint64_t rateCount, uint64_t count, float cycleTime, float v)
{
    PlaybackState& state = system.GetState();
    const uint64_t total = FastForwardRecordTotal(state);
    const uint64_t limit = uint64_t(std::max(system.GetModules().initial.maxNumParticles, 0));
    const uint64_t allowed = std::min(limit, total + std::min(count, limit));
    if (allowed <= total)
        return;
    ParticleEmissionRecord record;
    record.cycleTime = cycleTime;
    record.age = 0.0f;
    record.spreadOffset = state.emissionCarry[1];
    record.spreadStep = state.emissionCarry[0] * v;
    record.count = int32_t(allowed - total);
    record.rateCount = rateCount;
    state.emissionRecords.push_back(record);
}

void AgeRecords(PlaybackState& state, float d)
{
    for (ParticleEmissionRecord& record : state.emissionRecords)
        record.age += d;
}

void RebuildFromRecords(ParticleUpdateContext& context, ParticleStore& store)
{
    ParticleSystem& system = *context.system;
    PlaybackState& state = *context.state;
    const PlaybackSettings& settings = *context.settings;
    dynamic_array<ParticleEmissionRecord>& records = state.emissionRecords;
    if (records.empty())
        return;
    InitialModule& initial = system.GetModules().initial;

    const bool world = settings.moveWithTransform == kParticleSimulationWorld;
    Vector3f gravity = initial.GetGravity() * initial.gravityModifier.scalar;
    if (!world)
        gravity = state.worldToSimulation.MultiplyVector3(gravity);

    // Start values, record by record; groups that have all outlived their lifetime are left out.
    const uint64_t total = FastForwardRecordTotal(state);
    store.Reserve((size_t(total) + 3 + 31) & ~size_t(31));
    store.Resize(size_t(total));
    const Matrix4x4f frame = world ? state.emissionMatrix : Matrix4x4f::identity;
    const Vector3f emitterVelocity = world ? state.emitterVelocity : Vector3f(0.0f, 0.0f, 0.0f);
    dynamic_array<size_t> firstIndex(kMemTempAlloc);
    firstIndex.resize_uninitialized(records.size() + 1);
    size_t next = 0;
    for (size_t r = 0; r < records.size(); ++r)
    {
        const ParticleEmissionRecord& record = records[r];
        firstIndex[r] = next;
        ParticleEmissionBatch batch;
        batch.playbackTime = record.cycleTime;
        batch.offset = record.age;
        batch.phase = record.spreadOffset;
        batch.interval = record.spreadStep;
        batch.count = uint32_t(std::max(record.count, 0));
        batch.limit = uint32_t(std::min<uint64_t>(record.rateCount, UINT32_MAX));
        initial.FillQueued(settings, store, frame, emitterVelocity, batch, next);
    }
    firstIndex[records.size()] = next;
    store.Resize(next);
    // The shape module places and aims all particles in one pass, dated at the current phases and
    // asked to set rotation axes; then the lights module picks the lit ones.
    ShapeModule& shape = system.GetModules().shape;
    if (shape.enabled)
    {
        const float timing[2] = {0.0f, 0.0f};
        shape.Emit(state, store, timing, frame, 0, 1, next);
    }
    LightsModule& lights = system.GetModules().lights;
    if (lights.enabled)
        lights.AssignLightsToNewParticles(store, 0, next);

    // Closed-form motion. A particle's age is what its start values say it lived: the skipped
    // groups make the index within a record differ from the particle's place in the record.
    for (size_t r = 0; r < records.size(); ++r)
    {
        const float u = records[r].cycleTime / settings.lengthInSec;
        for (size_t i = firstIndex[r]; i < firstIndex[r + 1]; ++i)
        {
            const float age = store.ageFraction[i] * 0.01f / store.invStartLifetime[i];
            const float speed = initial.startSpeed.Evaluate(u, ParticleRandom01(store.randomSeed[i], InitialModule::kStartSpeedRandomOffset));
            const float g3[3] = {gravity.x, gravity.y, gravity.z};
            for (int c = 0; c < 3; ++c)
            {
                const float g = g3[c];
                const float direction = store.velocity[c][i];
                store.position[c][i] += g * age * (0.5f * age) + age * speed * direction;
                store.velocity[c][i] = g * age + speed * direction;
            }
        }
    }

    // Records after the last one that contributed a particle are gone.
    size_t kept = records.size();
    while (kept > 0 && firstIndex[kept - 1] == next)
        --kept;
    records.resize_uninitialized(kept);

    size_t count = store.GetParticleCount();
    for (size_t i = 0; i < count;)
    {
        if (store.ageFraction[i] > kFastForwardDeadAge)
            store.KillParticle(context, i, count);
        else
            ++i;
    }
    store.Resize(count);
    // The closed forms of the rotation, velocity and force modules.
    const ParticleModuleBlock& modules = system.GetModules();
    if (modules.rotation.enabled)
        modules.rotation.IntegrateOverAge(store, initial.randomizeRotationDirection);
    if (modules.velocity.enabled)
        modules.velocity.UpdateProcedural(settings, state, store);
    if (modules.force.enabled && !modules.force.randomizePerFrame)
        modules.force.IntegrateOverAge(settings, state, store);
    ComputeSizes(system, store, 0, store.GetParticleCount());
}
