#pragma once
// Sub-emitters: the list of systems a particle system drives, each with the event that makes it
// emit (a particle's life, collision, death, a trigger event) and the start values its particles
// take from the particle that caused them; the collection of the usable systems; and the birth
// stage, which makes birth sub-emitters emit over each living particle's life.
#include <cstddef>
#include <cstdint>

#include "Modules/ParticleSystem/ParticleModules/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Utilities/dynamic_array.h"

class ParticleStore;
class ParticleSystem;
struct ParticleSubEmitterEntry;
struct ParticleUpdateContext;

// Bits of SubEmitterData::properties: what the new particles take from their parent.
enum SubEmitterInheritFlags : int32_t
{
    kSubEmitterInheritColor = 1,
    kSubEmitterInheritSize = 2,
    kSubEmitterInheritRotation = 4,
    kSubEmitterInheritLifetime = 8,
};

struct SubEmitterData
{
    PPtr<ParticleSystem> emitter;
    int32_t type = 0;        // ParticleSubEmitterKind
    int32_t properties = 0;  // SubEmitterInheritFlags

    static const char* GetTypeString() { return "SubEmitterData"; }
    // Smaller type first; for equal types the smaller emitter instance id.
    static bool Less(const SubEmitterData& a, const SubEmitterData& b);

    // Node version 2; a record stored with version 1 or lower loses the lifetime bit.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class SubModule final : public ParticleSystemModule
{
public:
    // Off, an empty list with the label.
    explicit SubModule(MemLabelId label);
    // Off, the list emptied (its storage kept).
    void Reset();

    static const char* GetTypeString() { return "SubModule"; }

    // Node version 2; data of version 1 or lower held six fixed references and is converted.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The records to size the arrays of CollectSubEmitters with: their number, but 0 for a list of
    // exactly one record whose emitter does not resolve.
    size_t CountSubEmitters() const;
    // Main thread. The usable sub-emitter systems, each (type, system) once, ordered by type and
    // then instance id, into `systems` (and their properties into `properties` when not null);
    // counts[k] gets the number of type k. Answers the number written (0 while off).
    size_t CollectSubEmitters(ParticleSystem** systems, int32_t* properties, int32_t counts[5]) const;

    // The birth stage over the parent particles [first, end) with the lanes' step times.
    void UpdateBirths(ParticleUpdateContext& context, ParticleStore& store, size_t first, size_t end, const float deltaTimes[4]) const;

    dynamic_array<SubEmitterData> subEmitters;
};

// Main thread at the start of an update of a system whose sub-emitter module is on: fills the update
// context's sub-emitter table (entries in job memory, grouped by kind) and gives the parent's store
// its birth accumulators.
void PrepareSubEmitters(ParticleUpdateContext& context, ParticleSystem& system);
// Prepares one sub-emitter system for being driven by its parent and fills its table record.
void PrepareSubEmitterRecord(ParticleSubEmitterEntry& record, ParticleSystem& child, int32_t properties);
