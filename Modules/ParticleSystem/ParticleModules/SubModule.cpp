// The sub-emitter module: its list and stored forms (with the conversion of the old six fixed
// references), the collection of the usable sub-emitter systems, the per-update sub-emitter table
// and the birth stage.
#include "Modules/ParticleSystem/ParticleModules/SubModule.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Modules/ParticleSystem/Core/ParticleModuleStages.h"
#include "Modules/ParticleSystem/Core/ParticleSimulation.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleUpdateContext.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/Core/SubEmitterTriggering.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Serialize/ObjectTransfer.h"

namespace
{
    // The random offset of a parent particle's draw of its birth sub-emitter's start delay.
    constexpr uint32_t kSubModDelayRandomOffset = 0x34BFA39Au;

    // One record the collection keeps, with the system it resolved to.
    struct SubModUsable
    {
        const SubEmitterData* record;
        ParticleSystem* system;
    };

    // Records up to this many are gathered on the stack (16 bytes each, below 2 KB).
    constexpr size_t kSubModStackRecords = 124;
    // Table preparations of up to this many sub-emitters keep their two arrays on the stack.
    constexpr size_t kSubModStackEntries = 160;

    // The system a record names when it can emit: loaded, a particle system, on a game object whose
    // own active flag is set, with a type of one of the five kinds.
    ParticleSystem* SubModUsableSystem(const SubEmitterData& record)
    {
        if (record.type < 0 || record.type >= kSubEmitterKindCount)
            return nullptr;
        ParticleSystem* system = record.emitter.Resolve();
        if (system == nullptr)
            return nullptr;
        const GameObject* go = system->GetGameObjectPtr();
        return go != nullptr && go->IsActive() ? system : nullptr;
    }

    // The old stored form's two references of one kind, appended as records when set.
    template<class TransferFunction>
    void SubModReadLegacyPair(TransferFunction& transfer, dynamic_array<SubEmitterData>& list, const char* first, const char* second,
                              int32_t type)
    {
        PPtr<ParticleSystem> references[2];
        transfer.Transfer(references[0], first);
        transfer.Transfer(references[1], second);
        for (const PPtr<ParticleSystem>& reference : references)
            if (reference.GetInstanceID() != 0)
            {
                SubEmitterData& record = list.emplace_back();
                record.emitter = reference;
                record.type = type;
                record.properties = 0;
            }
    }
}

// ---- records ------------------------------------------------------------------------------------

bool SubEmitterData::Less(const SubEmitterData& a, const SubEmitterData& b)
{
    return a.type != b.type ? a.type < b.type : a.emitter.GetInstanceID() < b.emitter.GetInstanceID();
}

template<class TransferFunction>
void SubEmitterData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(emitter, "emitter");
    transfer.Transfer(type, "type");
    transfer.Transfer(properties, "properties");
    // Records of version 1 had no lifetime inheritance; the bit meant nothing then.
    if (transfer.IsOldVersion(1))
        properties &= ~int32_t(kSubEmitterInheritLifetime);
}

// ---- module -------------------------------------------------------------------------------------

SubModule::SubModule(MemLabelId label) : subEmitters(label) { Reset(); }

void SubModule::Reset()
{
    enabled = false;
    subEmitters.resize_uninitialized(0);
}

template<class TransferFunction>
void SubModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TransferEnabled(transfer);
    transfer.Transfer(subEmitters, "subEmitters");
    transfer.Align();

    // Version 1 and older kept two references per kind (birth, collision, death).
    if (transfer.IsOldVersion(1))
    {
        subEmitters.resize_uninitialized(0);
        SubModReadLegacyPair(transfer, subEmitters, "subEmitterBirth", "subEmitterBirth1", kSubEmitterBirth);
        SubModReadLegacyPair(transfer, subEmitters, "subEmitterCollision", "subEmitterCollision1", kSubEmitterCollision);
        SubModReadLegacyPair(transfer, subEmitters, "subEmitterDeath", "subEmitterDeath1", kSubEmitterDeath);
        if (subEmitters.empty())
            subEmitters.emplace_back();
    }
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(SubModule)

size_t SubModule::CountSubEmitters() const
{
    if (subEmitters.size() == 1 && subEmitters[0].emitter.Resolve() == nullptr)
        return 0;
    return subEmitters.size();
}

size_t SubModule::CollectSubEmitters(ParticleSystem** systems, int32_t* properties, int32_t counts[5]) const
{
    for (int k = 0; k < kSubEmitterKindCount; ++k)
        counts[k] = 0;
    if (!enabled || subEmitters.empty())
        return 0;

    SubModUsable onStack[kSubModStackRecords];
    dynamic_array<SubModUsable> onHeap(kMemTempAlloc);
    SubModUsable* usable = onStack;
    if (subEmitters.size() > kSubModStackRecords)
    {
        onHeap.resize_uninitialized(subEmitters.size());
        usable = onHeap.data();
    }
    size_t n = 0;
    for (const SubEmitterData& record : subEmitters)
        if (ParticleSystem* system = SubModUsableSystem(record))
            usable[n++] = SubModUsable{&record, system};

    // Stable, so that of two records naming one system with one type the first in the list stays.
    std::stable_sort(usable, usable + n, [](const SubModUsable& a, const SubModUsable& b) { return SubEmitterData::Less(*a.record, *b.record); });

    size_t written = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const SubEmitterData& record = *usable[i].record;
        if (i > 0 && record.type == usable[i - 1].record->type && record.emitter == usable[i - 1].record->emitter)
            continue;
        systems[written] = usable[i].system;
        if (properties != nullptr)
            properties[written] = record.properties;
        ++counts[record.type];
        ++written;
    }
    return written;
}

// ---- the update ---------------------------------------------------------------------------------

void SubModule::UpdateBirths(ParticleUpdateContext& context, ParticleStore& store, size_t first, size_t end, const float deltaTimes[4]) const
{
    const size_t births = context.subEmitterCountOfKind[kSubEmitterBirth];
    if (first >= end || births == 0)
        return;
    const PlaybackState& parentState = *context.state;
    const ParticleSubEmitterEntry* entries = context.subEmittersOfKind[kSubEmitterBirth];
    for (size_t i = 0; i < births; ++i)
    {
        const ParticleSystem* child = entries[i].child;
        if (child == nullptr)
            continue;
        const PlaybackSettings& settings = child->GetSettings();
        const float limit = settings.looping ? FLT_MAX : settings.lengthInSec;
        const EmissionModule& emission = child->GetModules().emission;
        const float rate = emission.rateOverTime.scalar + emission.rateOverDistance.scalar;
        // The first two birth sub-emitters keep each parent's remainder from update to update.
        float* accumulator = i < 2 && int32_t(i) < store.emitAccumulatorCount ? store.emitAccumulator[i].data() : nullptr;

        for (size_t j = first; j < end; j += 4)
        {
            const size_t lanes = std::min<size_t>(4, end - j);
            float delay[4], u[4], t[4];
            bool active[4] = {false, false, false, false};
            bool anyActive = false;
            for (size_t k = 0; k < lanes; ++k)
            {
                const size_t p = j + k;
                const float inverse = store.invStartLifetime[p];
                delay[k] = settings.startDelay.Evaluate(0.0f, ParticleRandom01(store.randomSeed[p], kSubModDelayRandomOffset));
                // The parent's age past the delay, as a fraction of its life and in seconds.
                u[k] = store.ageFraction[p] * 0.01f - inverse * delay[k];
                t[k] = u[k] / inverse;
                active[k] = u[k] >= 0.0f && u[k] < 1.0f && t[k] < limit;
                anyActive |= active[k];
            }
            if (!anyActive)
                continue;
            for (size_t k = 0; k < lanes; ++k)
            {
                if (!active[k])
                    continue;
                const size_t p = j + k;
                const float inverse = store.invStartLifetime[p];
                const float previous = ((store.ageFraction[p] - inverse * deltaTimes[k] * 100.0f) * 0.01f - inverse * delay[k]) / inverse;
                const float scaled = t[k] * rate;
                EmissionState counting = MakeSubEmitterEmissionState(parentState, store.randomSeed[p]);
                counting.interval = 0.0f;
                counting.carry = accumulator != nullptr ? accumulator[p] : scaled - std::floor(scaled);
                TriggerSubEmitter(counting, context, store, kSubEmitterBirth, i, p, previous, t[k], u[k], limit);
                if (accumulator != nullptr)
                    accumulator[p] = counting.carry;
            }
        }
    }
}

void PrepareSubEmitterRecord(ParticleSubEmitterEntry& record, ParticleSystem& child, int32_t properties)
{
    // A child whose update job was already scheduled (under another root) finishes it first: the
    // preparation writes its arrays and state. Its pending flag stays for the scheduling's check.
    if (child.IsJobPending())
        SyncFenceNoClear(child.GetJobFence());
    EnsureArraysForModules(child);
    PlaybackState& state = child.GetState();
    state.stopEmitting = true;
    state.proceduralBroken = true;
    state.isSubEmitter = true;
    ShapeModule& shape = child.GetModules().shape;
    if (shape.enabled)
        shape.UpdateSources(&child, state.worldToSimulation);
    record.inheritFlags = uint32_t(properties);
    record.child = &child;
    record.childContext = nullptr;
}

void PrepareSubEmitters(ParticleUpdateContext& context, ParticleSystem& system)
{
    if (context.subEmitters != nullptr)
        VELTO_FREE(kMemTempJobAlloc, context.subEmitters);
    context.subEmitters = nullptr;
    context.subEmitterCount = 0;
    for (int k = 0; k < kSubEmitterKindCount; ++k)
    {
        context.subEmittersOfKind[k] = nullptr;
        context.subEmitterCountOfKind[k] = 0;
    }

    const SubModule& sub = system.GetModules().sub;
    const size_t n = sub.CountSubEmitters();
    if (n == 0)
        return;
    ParticleSystem* systemsOnStack[kSubModStackEntries];
    int32_t propertiesOnStack[kSubModStackEntries];
    dynamic_array<ParticleSystem*> systemsOnHeap(kMemTempAlloc);
    dynamic_array<int32_t> propertiesOnHeap(kMemTempAlloc);
    ParticleSystem** systems = systemsOnStack;
    int32_t* properties = propertiesOnStack;
    if (n > kSubModStackEntries)
    {
        systemsOnHeap.resize_uninitialized(n);
        propertiesOnHeap.resize_uninitialized(n);
        systems = systemsOnHeap.data();
        properties = propertiesOnHeap.data();
    }
    int32_t counts[kSubEmitterKindCount];
    sub.CollectSubEmitters(systems, properties, counts);

    // A system listed as its own sub-emitter would emit into the store its step is walking; it is
    // left out of its own table. The written systems are grouped by kind in kind order.
    size_t kept = 0;
    size_t i = 0;
    for (int k = 0; k < kSubEmitterKindCount; ++k)
    {
        const size_t groupEnd = i + size_t(counts[k]);
        for (; i < groupEnd; ++i)
        {
            if (systems[i] == &system)
            {
                --counts[k];
                continue;
            }
            systems[kept] = systems[i];
            properties[kept] = properties[i];
            ++kept;
        }
    }
    if (kept == 0)
        return;

    ParticleSubEmitterEntry* entries = static_cast<ParticleSubEmitterEntry*>(
        VELTO_MALLOC_ALIGNED(kMemTempJobAlloc, kept * sizeof(ParticleSubEmitterEntry), 16));
    context.subEmitters = entries;
    context.subEmitterCount = kept;
    size_t start = 0;
    for (int k = 0; k < kSubEmitterKindCount; ++k)
    {
        context.subEmittersOfKind[k] = entries + start;
        context.subEmitterCountOfKind[k] = size_t(counts[k]);
        start += size_t(counts[k]);
    }
    for (size_t e = 0; e < kept; ++e)
        PrepareSubEmitterRecord(entries[e], *systems[e], properties[e]);
    if (counts[kSubEmitterBirth] > 0)
        system.GetStore().EnsureEmitAccumulators(std::min(counts[kSubEmitterBirth], 2));
}

void RunSubEmitterBirthStage(ParticleUpdateContext& context, ParticleStore& store, size_t first, size_t end, const float deltaTimes[4])
{
    const SubModule& sub = context.system->GetModules().sub;
    if (sub.enabled)
        sub.UpdateBirths(context, store, first, end, deltaTimes);
}

void PrepareSubEmitterStage(ParticleUpdateContext& context)
{
    ParticleSystem& system = *context.system;
    if (system.GetModules().sub.enabled)
        PrepareSubEmitters(context, system);
}
