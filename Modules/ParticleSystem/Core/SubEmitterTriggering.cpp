// Sub-emitter events end here: the child's emission module counts the particles of the event, the
// parent particle's snapshot gives what they inherit, and two requests (the distance particles, then
// the rate and burst particles) go to the child. Runs in the parent's update job and writes only
// into the child's store.
#include "Modules/ParticleSystem/Core/SubEmitterTriggering.h"

#include <algorithm>
#include <cstring>

#include "Modules/ParticleSystem/Core/ParticleRecords.h"
#include "Modules/ParticleSystem/Core/ParticleSimulation.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleUpdateContext.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ColorModules.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/SizeModules.h"
#include "Modules/ParticleSystem/ParticleModules/SubModule.h"

namespace
{
    // The parent particle's colour, size, rotation and lifetime as the entry's flags ask for them;
    // the fields whose flag is clear keep their defaults. The colour and size go through the parent's
    // own colour and size stages, so the child starts from what the parent particle shows.
    void FillSubEmitterInheritance(SubEmitterInheritance& inheritance, uint32_t flags, const ParticleRecord& particle,
                                   const ParticleSystem& parent, float t1)
    {
        const ParticleModuleBlock& modules = parent.GetModules();
        if ((flags & kSubEmitterInheritColor) != 0)
        {
            uint32_t color = particle.startColor;
            if (modules.color.enabled)
                modules.color.UpdateSingle(particle, color);
            if (modules.colorBySpeed.enabled)
                modules.colorBySpeed.UpdateSingle(particle, color);
            std::memcpy(&inheritance.color, &color, sizeof(color));
        }
        if ((flags & kSubEmitterInheritSize) != 0)
        {
            float sizes[3] = {particle.startSize[0], particle.startSize[1], particle.startSize[2]};
            if (modules.size.enabled)
                modules.size.UpdateSingle(particle, sizes);
            if (modules.sizeBySpeed.enabled)
                modules.sizeBySpeed.UpdateSingle(particle, sizes);
            // A parent without 3D sizes hands on a uniform size.
            if (!parent.GetStore().has3DSize)
                sizes[1] = sizes[2] = sizes[0];
            for (int axis = 0; axis < 3; ++axis)
                inheritance.sizeScale[axis] = sizes[axis];
        }
        if ((flags & kSubEmitterInheritRotation) != 0)
            for (int axis = 0; axis < 3; ++axis)
            {
                inheritance.rotationOffset[axis] = particle.rotation[axis];
                inheritance.rotationAxis[axis] = particle.axisOfRotation[axis];
            }
        if ((flags & kSubEmitterInheritLifetime) != 0)
            inheritance.lifetimeFactor = t1;
    }

    void SubTrigSetRandom(ParticleSubEmitterRequest& request, const EmissionState& random)
    {
        for (int word = 0; word < 4; ++word)
            request.emissionRandom[word] = random.random[word];
        request.emissionCarry[0] = random.interval;
        request.emissionCarry[1] = random.carry;
    }
}

EmissionState MakeSubEmitterEmissionState(const PlaybackState& parentState, uint32_t particleSeed)
{
    EmissionState state;
    state.Restart(particleSeed + parentState.emissionRandom[0]);
    return state;
}

void TriggerSubEmitter(EmissionState& random, ParticleUpdateContext& parent, ParticleStore& store, int kind, size_t index, size_t particle,
                       float t0, float t1, float eventTime, float d)
{
    if (parent.system == nullptr || parent.settings == nullptr || parent.state == nullptr)
        return;
    if (kind < 0 || kind >= kSubEmitterKindCount || index >= parent.subEmitterCountOfKind[kind] || particle >= store.GetParticleCount())
        return;
    const ParticleSubEmitterEntry& entry = parent.subEmittersOfKind[kind][index];
    ParticleSystem* child = entry.child;
    // A system listed as its own sub-emitter would emit into the store its own step is walking.
    if (child == nullptr || child == parent.system)
        return;

    ParticleRecord snapshot;
    PackParticles(store, &snapshot, 1, particle);
    Vector3f position(snapshot.position[0], snapshot.position[1], snapshot.position[2]);
    Vector3f velocity(snapshot.velocity[0] + snapshot.animatedVelocity[0], snapshot.velocity[1] + snapshot.animatedVelocity[1],
                      snapshot.velocity[2] + snapshot.animatedVelocity[2]);
    if (parent.settings->moveWithTransform != kParticleSimulationWorld)
    {
        position = parent.state->simulationMatrix.MultiplyPoint3(position);
        velocity = parent.state->simulationMatrix.MultiplyVector3(velocity);
    }

    // The counts: births follow the child's rates over the slice of the parent's life; the other
    // events fire the child's first burst slot once.
    const EmissionModule& emission = child->GetModules().emission;
    EmissionState first = random;
    uint64_t distanceCount = 0;
    uint64_t total = 0;
    uint64_t rateOnly = 0;
    if (kind == kSubEmitterBirth)
    {
        distanceCount = emission.EmitOverDistance(random, velocity, t1, t1 - t0, d);
        first = random;
        total = emission.EmitOverTime(random, rateOnly, t0, t1, d);
    }
    else if (emission.m_BurstCount > 0)
        total = uint64_t(emission.m_Bursts[0].EvaluateCount(random, eventTime));
    if (distanceCount == 0 && total == 0 && rateOnly == 0)
        return;

    SubEmitterInheritance inheritance;
    inheritance.parentSeed = snapshot.randomSeed;
    if (entry.inheritFlags != 0)
        FillSubEmitterInheritance(inheritance, entry.inheritFlags, snapshot, *parent.system, t1);

    ParticleSubEmitterRequest request;
    request.position = position;
    request.velocity = velocity;
    request.overrides = inheritance;
    // With the rotation inherited the new particles keep the parent's axis; otherwise the zero
    // vector lets the child's shape set their axes.
    if ((entry.inheritFlags & kSubEmitterInheritRotation) != 0)
        request.rotationAxis = Vector3f(snapshot.axisOfRotation[0], snapshot.axisOfRotation[1], snapshot.axisOfRotation[2]);
    request.sliceLength = t1 - t0;
    request.eventTime = eventTime;
    request.parentPending = parent.state->accumulatedTime;

    SubTrigSetRandom(request, first);
    request.count = distanceCount;
    request.rateCount = distanceCount;
    EmitFromSubEmitterRequest(*child, request, entry.childContext);

    SubTrigSetRandom(request, random);
    request.count = total;
    request.rateCount = rateOnly;
    EmitFromSubEmitterRequest(*child, request, entry.childContext);
}

void TriggerEventSubEmitters(ParticleUpdateContext& parent, ParticleStore& store, int kind, size_t particle)
{
    const size_t n = parent.subEmitterCountOfKind[kind];
    if (n == 0)
        return;
    const float u = std::clamp(store.ageFraction[particle] * 0.01f, 0.0f, 1.0f);
    const float lived = u / store.invStartLifetime[particle];
    for (size_t k = 0; k < n; ++k)
    {
        EmissionState random = MakeSubEmitterEmissionState(*parent.state, store.randomSeed[particle]);
        TriggerSubEmitter(random, parent, store, kind, k, particle, 0.0f, lived, u, 0.0f);
    }
}
