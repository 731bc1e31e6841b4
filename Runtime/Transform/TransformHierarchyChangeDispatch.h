#pragma once
// Immediate structural events of transform trees, delivered synchronously on the main thread to at
// most 31 registered systems, each only for the nodes it marked as interesting (one bit per system in
// the hierarchy's hierarchySystemInterested).
#include <cstdint>

#include "Runtime/Transform/TransformHierarchy.h"

// Event kinds (a bit set).
enum TransformHierarchyChangeKind : uint32_t
{
    kHierarchyChangeStorageMoved = 1,     // node and descendants live at other indices or in another hierarchy
    kHierarchyChangeChildrenChanged = 2,  // node and ancestors: a child was added, removed or reordered
    kHierarchyChangeParentChanged = 4,    // node and descendants: re-parented
    kHierarchyChangeDestroyed = 8,        // node and descendants: being destroyed
};

// A slot number 0..30, or -1 for none.
typedef int32_t TransformHierarchyChangeSystemHandle;
typedef void (*TransformHierarchyChangeCallback)(const TransformAccess* nodes, uint32_t count);

enum { kMaxTransformHierarchyChangeSystems = 31 };

class TransformHierarchyChangeDispatch
{
public:
    TransformHierarchyChangeDispatch();

    // The first slot whose kinds are 0; -1 with an error when none is free. A system registered with
    // kinds 0 leaves its slot free in effect.
    TransformHierarchyChangeSystemHandle RegisterSystem(uint32_t kinds, TransformHierarchyChangeCallback callback);
    void UnregisterSystem(TransformHierarchyChangeSystemHandle& handle);

    static void SetSystemInterested(TransformAccess access, TransformHierarchyChangeSystemHandle handle, bool interested);
    static bool GetSystemInterested(TransformAccess access, TransformHierarchyChangeSystemHandle handle);

    // The node and each ancestor up to the root, node first.
    void DispatchSelfAndParents(TransformAccess access, uint32_t kinds);
    // The node and its descendants in depth-first order.
    void DispatchSelfAndChildren(TransformAccess access, uint32_t kinds);

    uint32_t GetRegisteredSlots() const { return m_RegisteredSlots; }

private:
    // Walks count candidates from start (along the depth-first chain, or up the parents) once per slot.
    void Deliver(TransformAccess start, uint32_t count, bool subtree, uint32_t kinds);

    struct System
    {
        uint32_t kinds;
        TransformHierarchyChangeCallback callback;
    };
    // The slots that want a kind and have a callback, one mask per kind bit.
    enum { kKindBits = 32 };
    uint32_t SlotsWanting(uint32_t kinds) const;
    void RecomputeSlotsByKind();

    uint32_t m_RegisteredSlots;
    uint32_t m_SlotsByKind[kKindBits];
    System m_Systems[kMaxTransformHierarchyChangeSystems];
};

void CreateTransformHierarchyChangeDispatch();
void DestroyTransformHierarchyChangeDispatch();
TransformHierarchyChangeDispatch& GetTransformHierarchyChangeDispatch();
TransformHierarchyChangeDispatch* GetTransformHierarchyChangeDispatchPtr();
