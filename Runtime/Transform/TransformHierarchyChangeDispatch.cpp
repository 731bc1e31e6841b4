/*
 * Tells registered systems about structural changes of transform trees by calling them back at
 * once. Registration fills a slot and rebuilds per-kind slot masks; interest is stored as one bit
 * per slot in the tree's own nodes. An event counts its candidate nodes, up the parents or down
 * the subtree, and leaves early if no interested system wants its kinds. Otherwise each matching
 * system gets one call with all of its nodes. One global instance is created and destroyed
 * explicitly.
 */
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    TransformHierarchyChangeDispatch* gHierarchyDispatch = nullptr;

    enum { kStackCandidates = 125 };

    // The candidates of one event: on the stack for fewer than 125, else from the temporary label.
    class CandidateArray
    {
    public:
        // 124 candidates still fit the stack path; 125 go to the heap.
        explicit CandidateArray(uint32_t count)
            : m_Data(count < kStackCandidates ? m_Stack
                                              : static_cast<TransformAccess*>(VELTO_MALLOC(kMemTempAlloc, sizeof(TransformAccess) * count)))
        {
        }
        ~CandidateArray()
        {
            if (m_Data != m_Stack)
                VELTO_FREE(kMemTempAlloc, m_Data);
        }
        // m_Data may point into the object's own m_Stack or own a heap block, so a copy would
        // dangle or free twice.
        CandidateArray(const CandidateArray&) = delete;
        CandidateArray& operator=(const CandidateArray&) = delete;
        TransformAccess* Data() { return m_Data; }
        bool OnHeap() const { return m_Data != m_Stack; }

    private:
        TransformAccess m_Stack[kStackCandidates];
        TransformAccess* m_Data;
    };
}

TransformHierarchyChangeDispatch::TransformHierarchyChangeDispatch() : m_RegisteredSlots(0)
{
    for (System& s : m_Systems)
        s = System{ 0, nullptr };
    RecomputeSlotsByKind();
}

// Rebuilt from scratch after each change to m_Systems. A system in slot 2 with kinds 5 sets bit 2
// in the masks of kind bits 0 and 2.
void TransformHierarchyChangeDispatch::RecomputeSlotsByKind()
{
    for (int k = 0; k < kKindBits; ++k)
    {
        m_SlotsByKind[k] = 0;
        for (int32_t slot = 0; slot < kMaxTransformHierarchyChangeSystems; ++slot)
            if ((m_Systems[slot].kinds & (1u << k)) != 0 && m_Systems[slot].callback != nullptr)
                m_SlotsByKind[k] |= 1u << slot;
    }
}

uint32_t TransformHierarchyChangeDispatch::SlotsWanting(uint32_t kinds) const
{
    uint32_t slots = 0;
    // rest &= rest - 1 drops the lowest set bit, so kinds 6 visits bits 1 and 2. The loop
    // condition also keeps zero away from __builtin_ctz, whose result is undefined for it.
    for (uint32_t rest = kinds; rest != 0; rest &= rest - 1)
        slots |= m_SlotsByKind[__builtin_ctz(rest)];
    return slots;
}

// Duplicates aren't detected: registering one callback twice takes two slots, each with its own
// interest bits.
TransformHierarchyChangeSystemHandle TransformHierarchyChangeDispatch::RegisterSystem(uint32_t kinds, TransformHierarchyChangeCallback callback)
{
    for (int32_t slot = 0; slot < kMaxTransformHierarchyChangeSystems; ++slot)
    {
        if (m_Systems[slot].kinds != 0)
            continue;
        m_Systems[slot] = System{ kinds, callback };
        m_RegisteredSlots |= 1u << slot;
        RecomputeSlotsByKind();
        return slot;
    }
    ErrorString("TransformHierarchyChangeDispatch only supports up to 31 systems");
    return -1;
}

void TransformHierarchyChangeDispatch::UnregisterSystem(TransformHierarchyChangeSystemHandle& handle)
{
    if (handle >= 0 && handle < kMaxTransformHierarchyChangeSystems)
    {
        m_RegisteredSlots &= ~(1u << handle);
        m_Systems[handle] = System{ 0, nullptr };
        RecomputeSlotsByKind();
    }
    // The caller's handle is reset, so using it afterwards is ignored by the interest functions.
    handle = -1;
}

// The bit is written straight into the node's entry, so no dispatch instance is needed. A handle
// of -1 or a null hierarchy is ignored.
void TransformHierarchyChangeDispatch::SetSystemInterested(TransformAccess access, TransformHierarchyChangeSystemHandle handle, bool interested)
{
    if (handle < 0 || access.hierarchy == nullptr)
        return;
    uint32_t& bits = access.hierarchy->hierarchySystemInterested[access.index];
    if (interested)
        bits |= 1u << handle;
    else
        bits &= ~(1u << handle);
}

bool TransformHierarchyChangeDispatch::GetSystemInterested(TransformAccess access, TransformHierarchyChangeSystemHandle handle)
{
    if (handle < 0 || access.hierarchy == nullptr)
        return false;
    return (access.hierarchy->hierarchySystemInterested[access.index] & (1u << handle)) != 0;
}

void TransformHierarchyChangeDispatch::DispatchSelfAndParents(TransformAccess access, uint32_t kinds)
{
    if (access.hierarchy == nullptr)
        return;
    const TransformHierarchy& h = *access.hierarchy;
    uint32_t count = 0;
    // Counted up front because Deliver walks a fixed number of steps. Node 5 under 2 under root 0
    // gives 3; the root alone gives 1.
    for (int32_t n = static_cast<int32_t>(access.index); n != -1; n = h.parentIndices[n])
        ++count;
    Deliver(access, count, false, kinds);
}

void TransformHierarchyChangeDispatch::DispatchSelfAndChildren(TransformAccess access, uint32_t kinds)
{
    if (access.hierarchy == nullptr)
        return;
    Deliver(access, access.hierarchy->deepChildCount[access.index], true, kinds);
}

// A cheap first pass looks for any interested system; the second gathers nodes per slot. The count
// is fixed beforehand while the links are read again for each slot, so a callback must not
// restructure the tree being walked.
void TransformHierarchyChangeDispatch::Deliver(TransformAccess start, uint32_t count, bool subtree, uint32_t kinds)
{
    if (count == 0)
        return;
    const TransformHierarchy& h = *start.hierarchy;
    // Most nodes interest no system (a freshly loaded transform, for one): when none of the candidates
    // interests a system that wants these kinds, there is nobody to call.
    const uint32_t wanted = SlotsWanting(kinds);
    if (wanted == 0)
        return;
    uint32_t interested = 0;
    {
        int32_t node = static_cast<int32_t>(start.index);
        // Stops at the first node with a wanted bit: for wanted 0100 and node interests 0000,
        // 0100, 0100 it ends after the second. The link read after the last candidate may be -1,
        // but the count ends the loop before it is used as an index.
        for (uint32_t i = 0; i < count && (interested & wanted) == 0; ++i)
        {
            interested |= h.hierarchySystemInterested[node];
            node = subtree ? h.nextIndices[node] : h.parentIndices[node];
        }
    }
    if ((interested & wanted) == 0)
        return;
    // Sized for the case that every candidate interests a system, and built after the early exits
    // so that they cost no allocation.
    CandidateArray gathered(count);
    for (int32_t slot = 0; slot < kMaxTransformHierarchyChangeSystems; ++slot)
    {
        const System& system = m_Systems[slot];
        // Read afresh for each slot, so a system that an earlier callback unregistered is skipped.
        if ((system.kinds & kinds) == 0 || system.callback == nullptr)
            continue;
        const uint32_t bit = 1u << slot;
        uint32_t n = 0;
        int32_t node = static_cast<int32_t>(start.index);
        for (uint32_t i = 0; i < count; ++i)
        {
            if (h.hierarchySystemInterested[node] & bit)
                gathered.Data()[n++] = TransformAccess{ start.hierarchy, static_cast<uint32_t>(node) };
            node = subtree ? h.nextIndices[node] : h.parentIndices[node];
        }
        // Systems are called in slot order. The array is refilled for the next slot and gone on
        // return, so a callback must copy whatever it wants to keep.
        if (n != 0)
            system.callback(gathered.Data(), n);
    }
}

void CreateTransformHierarchyChangeDispatch()
{
    // A repeated call keeps the existing instance and its registrations.
    if (gHierarchyDispatch == nullptr)
        gHierarchyDispatch = VELTO_NEW(TransformHierarchyChangeDispatch, kMemDefault);
}

void DestroyTransformHierarchyChangeDispatch()
{
    VELTO_DELETE(gHierarchyDispatch, kMemDefault);
    // Reset so that the pointer getter answers null and a later create makes a new instance.
    gHierarchyDispatch = nullptr;
}

// Requires the instance to exist; the pointer variant below is for callers that may run before
// creation or after destruction.
TransformHierarchyChangeDispatch& GetTransformHierarchyChangeDispatch() { return *gHierarchyDispatch; }

TransformHierarchyChangeDispatch* GetTransformHierarchyChangeDispatchPtr() { return gHierarchyDispatch; }
