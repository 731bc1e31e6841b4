#pragma once
// The unused-asset collection: a mark pass from the roots (scene components, game managers, objects
// flagged to stay loaded, managed statics and what other subsystems declare through the extra-root
// event) over every object reference, then the unmarked assets are unloaded in batches.
#include <cstddef>
#include <cstdint>

#include "Runtime/Serialize/PPtrRemapTransfer.h"

struct UnusedAssetPass;

// The marker of one pass. Extra-root callbacks and the per-type scans mark through it; as the
// pointer-remapping functor it marks every reference of an object's serialized fields.
class GenericSlowGarbageCollector : public GenerateIDFunctor
{
public:
    explicit GenericSlowGarbageCollector(UnusedAssetPass& pass) : m_Pass(pass) {}

    // Marks the candidate of the id (0, an id without candidate and a marked one are ignored) and
    // queues it to be scanned unless its type holds no references.
    void MarkInstanceID(int32_t instanceID);
    int32_t operator()(int32_t instanceID, uint32_t metaFlags) override;

    // Scans queued records until the root queue and the pending stack are empty.
    void ProcessQueues();

private:
    void ScanRecord(uint32_t index);

    UnusedAssetPass& m_Pass;
};

// Runs one whole pass and prints its two report lines. Main thread (as the preload queue's step).
void CollectUnusedAssets();
