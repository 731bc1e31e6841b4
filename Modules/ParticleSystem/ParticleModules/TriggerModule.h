#pragma once
// Trigger volumes: up to six colliders against which particles are tested every step; for each of
// the four conditions (inside, outside, entered, left) the module ignores the particle, kills it,
// or records it in the matching trigger list for scripts. Recording and killing fire the system's
// trigger sub-emitters.
#include <cstddef>
#include <cstdint>

#include "Modules/ParticleSystem/ParticleModules/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/Core/PPtr.h"

class Component;
class ParticleStore;
class ParticleSystem;
struct ParticleUpdateContext;

class TriggerModule final : public ParticleSystemModule
{
public:
    enum Action : int32_t
    {
        kTriggerIgnore = 0,
        kTriggerKill = 1,
        kTriggerCallback = 2,
    };
    static constexpr int kShapeCount = 6;

    // The references cleared, then Reset.
    explicit TriggerModule(MemLabelId label);
    // Off, inside kill, the other three ignore, radius scale 1; the references stay.
    void Reset();

    static const char* GetTypeString() { return "TriggerModule"; }

    // No node version; the actions held to 0..2 and the radius scale to at least 0.0001 in every
    // kind.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The stage over the particles [from, particle count) with the lanes' step times.
    void Update(ParticleUpdateContext& context, ParticleStore& store, size_t from, const float deltaTimes[4]) const;

    int32_t inside = kTriggerKill;
    int32_t outside = kTriggerIgnore;
    int32_t enter = kTriggerIgnore;
    int32_t exit = kTriggerIgnore;
    float radiusScale = 1.0f;
    PPtr<Component> collisionShapes[kShapeCount];
};

class TriggerModulePropertyBindings : public IParticleSystemModulePropertyBindings
{
public:
    static constexpr uint32_t kPropertyCount = 2;

    void AddBindings(dynamic_array<PropertyBindingEntry>& entries) const override;
    float GetFloatValue(const ParticleSystem& system, uint32_t index) const override;
    void SetFloatValue(ParticleSystem& system, uint32_t index, float value) const override;
};

// Main thread, after each update of a system whose trigger module is on, with immediate
// destruction forbidden: "OnParticleTrigger" to the system's game object (every update), then every
// particle's age held to the end of its life, then the four trigger lists emptied.
void SendParticleTriggerMessages(ParticleSystem& system);
