#pragma once
// Per-frame change tracking of transforms. A system that keeps its own copy of transform data
// registers and gets one bit of a 64-bit mask; every transform write sets that bit on the changed
// nodes the system is interested in and queues the node's hierarchy; when the system asks, the queued
// hierarchies are walked in parallel jobs, the changed nodes handed over in batches of 32 and their
// bits cleared. Interest is given per node, or per component type (every transform whose game object
// carries a component of that type).
//
// Registration, marking and queueing happen on the main thread; batch callbacks run on job threads.
#include <cstdint>

#include "Runtime/Objects/Core/TypeRecord.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Utilities/hash_map.h"

// A system's bit number 0..63, or -1 for none.
typedef int32_t TransformChangeSystemHandle;

// Interest types (registration takes a bit set of them).
enum TransformChangeInterest : uint32_t
{
    kTransformInterestPosition = 1u << 0,       // local pose of the node or an ancestor, or re-parented
    kTransformInterestRotation = 1u << 1,       // rotation or scale of the node or an ancestor, or re-parented
    kTransformInterestScale = 1u << 2,          // scale of the node or an ancestor, or re-parented
    kTransformInterestRendererState = 1u << 3,  // marked explicitly by a renderer
    kTransformInterestParent = 1u << 4,         // the node or an ancestor was re-parented
    kTransformInterestSiblingOrder = 1u << 5,   // the node or an ancestor moved among its siblings
    kTransformInterestExtra = 1u << 6,          // added by writers that pass it explicitly
    kTransformInterestLocal = 1u << 7,          // any local change of the node itself only
    kTransformInterestUnused = 1u << 8,
};
enum { kTransformInterestCount = 9, kMaxTransformChangeSystems = 64, kTransformChangeBatchSize = 32 };

// batch(userData, jobIndex, accesses, changeBits, count): up to 32 changed nodes with their bits
// (restricted to the processed mask). Called concurrently from job threads.
typedef void (*TransformChangeBatchCallback)(void* userData, uint32_t jobIndex, const TransformAccess* accesses,
                                             const uint64_t* changeBits, uint32_t count);
typedef void (*TransformChangeCompletionCallback)(void* userData);

class TransformChangeDispatch
{
public:
    TransformChangeDispatch();
    ~TransformChangeDispatch();
    TransformChangeDispatch(const TransformChangeDispatch&) = delete;
    TransformChangeDispatch& operator=(const TransformChangeDispatch&) = delete;

    // The lowest free bit; -1 with an error when all 64 are used.
    TransformChangeSystemHandle RegisterSystem(uint32_t interests);
    // A system interested in every transform whose game object carries a component of the type or of
    // a type derived from it: the types with runtime type index in [typeIndex, typeIndex + descendantCount).
    TransformChangeSystemHandle RegisterSystemForType(uint32_t typeIndex, uint32_t descendantCount, uint32_t interests);
    TransformChangeSystemHandle RegisterSystemForType(const TypeRecord* type, uint32_t interests)
    {
        return RegisterSystemForType(type->runtimeTypeIndex, type->descendantCount, interests);
    }
    // -1 is ignored; the handle becomes -1. Bits already set in hierarchies stay.
    void UnregisterSystem(TransformChangeSystemHandle& handle);
    // Systems whose changes never queue a hierarchy nor keep one queued (the Transform system's own).
    void SetExcludedSystem(TransformChangeSystemHandle handle);
    uint64_t GetExcludedSystems() const { return m_ExcludedSystems; }

    uint64_t GetSystemMaskForInterests(uint32_t interests) const;
    uint64_t GetRegisteredSystems() const { return m_RegisteredSystems; }
    uint64_t GetTypeBasedSystems() const { return m_TypeBasedSystems; }
    // The type-based systems interested in transforms carrying the type (0 when none).
    uint64_t GetTypeInterest(uint32_t typeIndex) const;
    bool HasTypeInterest(uint32_t typeIndex) const;

    void SetSystemInterested(TransformAccess access, TransformChangeSystemHandle handle, bool interested);
    bool GetSystemInterested(TransformAccess access, TransformChangeSystemHandle handle) const;

    // Takes the hierarchy's changes into account and queues it when it has a change for a system
    // outside the excluded ones.
    void QueueHierarchy(TransformHierarchy* hierarchy);
    // Leaves the queue (the last entry takes its place). For a hierarchy being destroyed.
    void RemoveFromQueue(TransformHierarchy& hierarchy);

    // Hands every node changed for a system of the mask to batch (on job threads) and clears those
    // bits; completion(userData) runs at the end on the calling thread, also when nothing changed.
    void ProcessChangedTransforms(uint64_t mask, TransformChangeBatchCallback batch, void* userData,
                                  TransformChangeCompletionCallback completion = nullptr);
    // The changed nodes of one system, bits cleared. Answers their number.
    size_t GetChangedTransforms(TransformChangeSystemHandle handle, dynamic_array<TransformAccess>& out);
    size_t GetChangedTransformsAndIndices(uint64_t mask, dynamic_array<TransformAccess>& outAccesses,
                                          dynamic_array<uint64_t>& outBits);
    // Whether any node was changed for the mask; consumes the changes like the calls above.
    bool AnyChanged(uint64_t mask);

    uint64_t GetCombinedSystemChanged() const { return m_CombinedSystemChanged; }
    size_t GetQueueSize() const { return m_Queue.size(); }
    TransformHierarchy* GetQueuedHierarchy(size_t i) const { return m_Queue[i]; }
    uint64_t GetInterestMask(int interest) const { return m_InterestMasks[interest]; }

private:
    size_t CountChangedUpperBound(uint64_t mask);

    uint64_t m_CombinedSystemChanged;
    dynamic_array<TransformHierarchy*> m_Queue;
    uint64_t m_InterestMasks[kTransformInterestCount];
    uint64_t m_RegisteredSystems;
    uint64_t m_TypeBasedSystems;
    hash_map<int32_t, uint64_t> m_TypeInterests;
    uint64_t m_ExcludedSystems;
};

// The global instance: created at start-up before the transform classes, destroyed at shutdown.
void CreateTransformChangeDispatch();
void DestroyTransformChangeDispatch();
TransformChangeDispatch& GetTransformChangeDispatch();
TransformChangeDispatch* GetTransformChangeDispatchPtr();

// Copies the dispatch's masks of interests 7, 0, 1 and 2 into the hierarchy (zeros without a dispatch).
void RefreshHierarchyChangeMasks(TransformHierarchy& hierarchy);
