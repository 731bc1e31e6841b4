/*
 * Lays out a transform tree as one memory block and edits its node chains in place. Creation
 * computes the array offsets, takes a block from a shared slab or the heap, and strings the nodes
 * into a free chain. Moving or duplicating a subtree copies it into free slots; linking,
 * unlinking, freeing and ancestor counts are separate steps that the caller combines, so chain,
 * parents and counts agree only once all of them are done. Change bits and released handles are
 * gathered on the same depth-first walk.
 */
#include "Runtime/Transform/TransformHierarchy.h"

#include <cmath>
#include <cstring>

#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformMath.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    // The alignment must be a power of two: AlignUp(50, 16) is 65 with the low four bits cleared,
    // 64.
    size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

    // Byte offsets of the arrays after the header, in their fixed order, each aligned to its element.
    struct ArrayOffsets
    {
        size_t localTransforms, parentIndices, deepChildCount, transforms, nodeHandles, transformType,
            systemChanged, systemInterested, hierarchySystemInterested, nextIndices, prevIndices, total;
    };

    // Pads offset up to the alignment, reserves count elements there and leaves offset just past
    // them, so successive calls lay arrays out without overlap. With offset 50, four int32_t start
    // at 52 and offset becomes 68.
    template<typename T>
    size_t Place(size_t& offset, uint32_t count, size_t alignment = alignof(T))
    {
        offset = AlignUp(offset, alignment);
        const size_t at = offset;
        offset += sizeof(T) * count;
        return at;
    }

    ArrayOffsets ComputeOffsets(uint32_t capacity)
    {
        ArrayOffsets o;
        // The header sits at the start of the block. The offsets are aligned relative to that
        // start, so the block itself needs at least 16-byte alignment for the TRS array.
        size_t offset = sizeof(TransformHierarchy);
        o.localTransforms = Place<TransformTRS>(offset, capacity, 16);
        o.parentIndices = Place<int32_t>(offset, capacity);
        o.deepChildCount = Place<uint32_t>(offset, capacity);
        o.transforms = Place<Transform*>(offset, capacity);
        o.nodeHandles = Place<int32_t>(offset, capacity);
        o.transformType = Place<int32_t>(offset, capacity);
        o.systemChanged = Place<uint64_t>(offset, capacity);
        o.systemInterested = Place<uint64_t>(offset, capacity);
        o.hierarchySystemInterested = Place<uint32_t>(offset, capacity);
        o.nextIndices = Place<int32_t>(offset, capacity);
        o.prevIndices = Place<int32_t>(offset, capacity);
        o.total = offset;
        return o;
    }

    // The array pointers lead into the header's own block, so a bytewise copy of the header would
    // still point at the old arrays.
    void AssignArrays(TransformHierarchy& h, char* base, const ArrayOffsets& o)
    {
        h.localTransforms = reinterpret_cast<TransformTRS*>(base + o.localTransforms);
        h.parentIndices = reinterpret_cast<int32_t*>(base + o.parentIndices);
        h.deepChildCount = reinterpret_cast<uint32_t*>(base + o.deepChildCount);
        h.transforms = reinterpret_cast<Transform**>(base + o.transforms);
        h.nodeHandles = reinterpret_cast<int32_t*>(base + o.nodeHandles);
        h.transformType = reinterpret_cast<int32_t*>(base + o.transformType);
        h.systemChanged = reinterpret_cast<uint64_t*>(base + o.systemChanged);
        h.systemInterested = reinterpret_cast<uint64_t*>(base + o.systemInterested);
        h.hierarchySystemInterested = reinterpret_cast<uint32_t*>(base + o.hierarchySystemInterested);
        h.nextIndices = reinterpret_cast<int32_t*>(base + o.nextIndices);
        h.prevIndices = reinterpret_cast<int32_t*>(base + o.prevIndices);
    }

    // Stays null until the first handle is released; the getters treat null as an empty list.
    dynamic_array<int32_t>* gReleasedHandles = nullptr;

    // Ancestors of the node being copied, with the end of their subtree in copy order.
    class CopyAncestorStack
    {
    public:
        CopyAncestorStack() : m_Size(0), m_Heap(kMemTempAlloc) {}

        // The target index of the parent of the node at copy position pos (-1 for the top node).
        int32_t ParentAt(uint32_t pos)
        {
            // Subtrees whose end has been reached are no longer ancestors. For A(B(C), D) with
            // counts 4, 2, 1, 1 the ends are 4, 3, 3, 4: at position 2 the top is B (end 3), so B
            // is C's parent; at position 3 both C and B are popped and A is D's parent.
            while (m_Size > 0 && At(m_Size - 1).end <= pos)
                --m_Size;
            return m_Size > 0 ? At(m_Size - 1).target : -1;
        }
        void Push(int32_t target, uint32_t end)
        {
            if (m_Size < kInline)
                m_Inline[m_Size] = Entry{ target, end };
            else
            {
                // Popping lowers m_Size but leaves m_Heap as long as it was, so the heap part
                // grows only at a new greatest depth and its entries are overwritten otherwise.
                if (m_Heap.size() < m_Size - kInline + 1)
                    m_Heap.push_back(Entry{ target, end });
                else
                    m_Heap[m_Size - kInline] = Entry{ target, end };
            }
            ++m_Size;
        }

    private:
        struct Entry
        {
            int32_t target;
            uint32_t end;
        };
        enum { kInline = 64 };
        Entry& At(uint32_t i) { return i < kInline ? m_Inline[i] : m_Heap[i - kInline]; }

        Entry m_Inline[kInline];
        uint32_t m_Size;
        dynamic_array<Entry> m_Heap;
    };

    // Copies the values of one node but not its links: the parent index and both chain indices are
    // left to the caller. The transforms entry still points at the source's object.
    void CopyNode(const TransformHierarchy& source, uint32_t s, TransformHierarchy& target, uint32_t t,
                  const TransformCopyOptions& options, uint64_t typeBasedMask)
    {
        target.localTransforms[t] = source.localTransforms[s];
        target.transformType[t] = source.transformType[s];
        target.deepChildCount[t] = source.deepChildCount[s];
        target.transforms[t] = source.transforms[s];
        if (options.cloneMode)
        {
            // With interest 0110, source changes 0010 and extra bits 1100, the copy's changed bits
            // are 0110 & 1110 = 0110: a system that isn't interested gets no change bit.
            const uint64_t interest = source.systemInterested[s] & typeBasedMask;
            target.systemInterested[t] = interest;
            target.systemChanged[t] = interest & (source.systemChanged[s] | options.extraChangedBits);
            target.hierarchySystemInterested[t] = source.hierarchySystemInterested[s] & options.keptHierarchyInterestBits;
            // A handle belongs to one node, so a duplicate starts without one; a move carries it
            // along.
            target.nodeHandles[t] = -1;
        }
        else
        {
            target.systemInterested[t] = source.systemInterested[s];
            target.systemChanged[t] = source.systemChanged[s];
            target.hierarchySystemInterested[t] = source.hierarchySystemInterested[s];
            target.nodeHandles[t] = source.nodeHandles[s];
        }
        // The combined masks must cover the bits of each node, so they grow with every copied
        // node.
        target.combinedSystemChanged |= target.systemChanged[t];
        target.combinedSystemInterest |= target.systemInterested[t];
    }

    // A move keeps all interest. A clone keeps just that of the type-based systems, and none when
    // there is no dispatch.
    uint64_t TypeBasedMaskForCopy(const TransformCopyOptions& options)
    {
        if (!options.cloneMode)
            return ~0ull;
        const TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
        return dispatch != nullptr ? dispatch->GetTypeBasedSystems() : 0;
    }
}

// Every transform of a loaded scene starts in a hierarchy of its own, so one-node hierarchies come
// in thousands at a time. They are carved from shared slabs, one allocation for many; a slab goes
// back to the heap when the last hierarchy carved from it is destroyed and no more can be carved
// from it. Larger hierarchies have a block of their own. Hierarchies are made and destroyed on the
// main thread only, like every structural change (the change queue they join is not locked either),
// so the slabs take no lock.
struct HierarchySlab
{
    // Blocks not carved yet and hierarchies not destroyed yet, plus one while the slab is being carved
    // from: carving leaves it alone, retiring takes away the blocks never carved at once.
    uint32_t live;
    // Blocks handed out so far, which is also the index of the next one.
    uint32_t carved;
    MemLabelId label;
};

namespace
{
    enum { kSlabBlocks = 64, kSlabLabels = 4 };
    // Rounded up to 64 so that the first block keeps the slab's alignment; the block size is a
    // multiple of 16, so the later ones stay 16-byte aligned.
    const size_t kSlabHeaderSize = (sizeof(HierarchySlab) + 63) & ~size_t(63);

    size_t SingleNodeBlockSize() { return AlignUp(ComputeOffsets(1).total, 16); }

    // The slabs being carved from, one per label in use.
    HierarchySlab* gCarvedSlabs[kSlabLabels];
    // Round-robin counter that picks the slot to give up when all four are held by other labels.
    uint32_t gNextSlabToRetire = 0;

    void ReleaseSlabReferences(HierarchySlab* slab, uint32_t count)
    {
        slab->live -= count;
        if (slab->live != 0)
            return;
        // The label lives inside the slab, so it is read out before the memory goes.
        const MemLabelId label = slab->label;
        slab->~HierarchySlab();
        VELTO_FREE(label, slab);
    }

    // Stops carving from slot i.
    void RetireCarvedSlab(uint32_t i)
    {
        HierarchySlab* slab = gCarvedSlabs[i];
        gCarvedSlabs[i] = nullptr;
        // Drops the blocks never carved plus the carving reference. After 10 carved blocks that is
        // 64 - 10 + 1 = 55 of the initial 65, leaving 10, one for each hierarchy handed out.
        if (slab != nullptr)
            ReleaseSlabReferences(slab, kSlabBlocks - slab->carved + 1);
    }

    // A block for a one-node hierarchy with the label, or null when no slab could be had.
    char* CarveSingleNodeBlock(MemLabelId label, HierarchySlab*& from)
    {
        const size_t blockSize = SingleNodeBlockSize();
        uint32_t slot = kSlabLabels;
        for (uint32_t i = 0; i < kSlabLabels; ++i)
            if (gCarvedSlabs[i] != nullptr && gCarvedSlabs[i]->label.identifier == label.identifier)
                slot = i;
        if (slot == kSlabLabels)
        {
            for (uint32_t i = 0; i < kSlabLabels && slot == kSlabLabels; ++i)
                if (gCarvedSlabs[i] == nullptr)
                    slot = i;
            if (slot == kSlabLabels)
            {
                // Retiring a slab doesn't disturb the hierarchies carved from it; they hold it
                // until the last one is destroyed.
                slot = gNextSlabToRetire++ % kSlabLabels;
                RetireCarvedSlab(slot);
            }
            void* memory = VELTO_MALLOC_ALIGNED(label, kSlabHeaderSize + blockSize * kSlabBlocks, 64);
            if (memory == nullptr)
                return nullptr;
            HierarchySlab* slab = new (memory) HierarchySlab();
            slab->live = kSlabBlocks + 1;
            slab->carved = 0;
            slab->label = label;
            gCarvedSlabs[slot] = slab;
        }
        HierarchySlab* slab = gCarvedSlabs[slot];
        char* block = reinterpret_cast<char*>(slab) + kSlabHeaderSize + blockSize * slab->carved;
        // The slab outlives this retirement, because the block just carved still counts in live.
        if (++slab->carved == kSlabBlocks)
            RetireCarvedSlab(slot);
        from = slab;
        return block;
    }

    void ReleaseSingleNodeBlock(HierarchySlab* slab)
    {
        // The last hierarchy of a slab that is still being carved from: the slab is retired, so that
        // nothing stays allocated once every hierarchy is gone.
        for (uint32_t i = 0; i < kSlabLabels; ++i)
            if (gCarvedSlabs[i] == slab && slab->live == kSlabBlocks - slab->carved + 2)
                RetireCarvedSlab(i);
        ReleaseSlabReferences(slab, 1);
    }
}

TransformHierarchy* CreateTransformHierarchy(uint32_t capacity, MemLabelId label)
{
    if (capacity == 0)
        capacity = 1;
    const ArrayOffsets offsets = ComputeOffsets(capacity);
    HierarchySlab* slab = nullptr;
    char* block = capacity == 1 ? CarveSingleNodeBlock(label, slab) : nullptr;
    // Also the fallback for one node when no slab could be had; slab is then null, which makes
    // destruction free the block directly.
    if (block == nullptr)
        block = static_cast<char*>(VELTO_MALLOC_ALIGNED(label, offsets.total, 16));
    if (block == nullptr)
        return nullptr;
    TransformHierarchy* h = new (block) TransformHierarchy();
    h->slab = slab;
    AssignArrays(*h, block, offsets);
    h->fence = TransformJobFence();
    h->capacity = capacity;
    h->firstFree = 0;
    h->changeDispatchIndex = -1;
    h->combinedSystemChanged = 0;
    h->combinedSystemInterest = 0;
    h->memLabel = label;
    // For capacity 3 the next links become 1, 2, -1 (the last is set after the loop) and the
    // previous links -1, 0, 1. The local transforms are not written here, so a node needs its TRS
    // stored before it is read.
    for (uint32_t k = 0; k < capacity; ++k)
    {
        h->nextIndices[k] = static_cast<int32_t>(k) + 1;
        h->prevIndices[k] = static_cast<int32_t>(k) - 1;
        h->parentIndices[k] = -1;
        h->deepChildCount[k] = 0;
        h->transforms[k] = nullptr;
        h->nodeHandles[k] = -1;
        h->transformType[k] = 0;
        h->systemChanged[k] = 0;
        h->systemInterested[k] = 0;
        h->hierarchySystemInterested[k] = 0;
    }
    h->nextIndices[capacity - 1] = -1;
    RefreshHierarchyChangeMasks(*h);
    return h;
}

void DestroyTransformHierarchy(TransformHierarchy* hierarchy)
{
    if (hierarchy == nullptr)
        return;
    // Jobs may still use the arrays, so the wait comes before anything is torn down.
    SyncTransformFence(hierarchy->fence);
    if (hierarchy->changeDispatchIndex >= 0)
    {
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
            dispatch->RemoveFromQueue(*hierarchy);
    }
    // Label and slab are stored in the block being destroyed, so both are copied out first.
    const MemLabelId label = hierarchy->memLabel;
    HierarchySlab* slab = hierarchy->slab;
    hierarchy->~TransformHierarchy();
    if (slab != nullptr)
        ReleaseSingleNodeBlock(slab);
    else
        VELTO_FREE(label, hierarchy);
}

// Relies on the index order set at creation: the free links among 0..last simply become the
// depth-first chain. With capacity 5 and last 2, firstFree becomes 3 and nodes 0, 1, 2 stay
// chained; taking every node leaves firstFree at -1.
void TakeFirstNodes(TransformHierarchy& h, uint32_t last)
{
    const int32_t next = h.nextIndices[last];
    h.firstFree = next;
    if (next != -1)
        h.prevIndices[next] = -1;
    h.nextIndices[last] = -1;
}

// The target must be fresh and have at least as many slots as the subtree has nodes. A node's
// target index equals its copy position, so the chain links need no writing.
void CopySubtreeToNewHierarchy(const TransformHierarchy& source, uint32_t node, TransformHierarchy& target,
                               const TransformCopyOptions& options)
{
    const uint32_t count = source.deepChildCount[node];
    const uint64_t typeBasedMask = TypeBasedMaskForCopy(options);
    CopyAncestorStack ancestors;
    int32_t s = static_cast<int32_t>(node);
    for (uint32_t pos = 0; pos < count; ++pos)
    {
        CopyNode(source, static_cast<uint32_t>(s), target, pos, options, typeBasedMask);
        target.parentIndices[pos] = ancestors.ParentAt(pos);
        // Pushed after the parent lookup, or the node would find itself as its parent.
        ancestors.Push(static_cast<int32_t>(pos), pos + source.deepChildCount[s]);
        s = source.nextIndices[s];
    }
    TakeFirstNodes(target, count - 1);
}

// The caller ensures enough free slots; the free chain isn't checked for its end. With free chain
// 7, 3, 9 and a subtree of two, the copy is 7 then 3 and firstFree becomes 9. Joining it to the
// target's tree, including the top node's parent and the ancestors' counts, is left to the caller.
void CopySubtreeInto(const TransformHierarchy& source, uint32_t node, TransformHierarchy& target,
                     int32_t& outFirst, int32_t& outLast, const TransformCopyOptions& options)
{
    const uint32_t count = source.deepChildCount[node];
    const uint64_t typeBasedMask = TypeBasedMaskForCopy(options);
    CopyAncestorStack ancestors;
    int32_t s = static_cast<int32_t>(node);
    int32_t previous = -1;
    outFirst = -1;
    for (uint32_t pos = 0; pos < count; ++pos)
    {
        const int32_t t = target.firstFree;
        // The free link has to be read now, since nextIndices[t] is reused for the depth-first
        // chain once the following node is copied.
        target.firstFree = target.nextIndices[t];
        if (target.firstFree != -1)
            target.prevIndices[target.firstFree] = -1;

        CopyNode(source, static_cast<uint32_t>(s), target, static_cast<uint32_t>(t), options, typeBasedMask);
        target.parentIndices[t] = ancestors.ParentAt(pos);
        ancestors.Push(t, pos + source.deepChildCount[s]);

        target.prevIndices[t] = previous;
        if (previous != -1)
            target.nextIndices[previous] = t;
        else
            outFirst = t;
        previous = t;
        s = source.nextIndices[s];
    }
    target.nextIndices[previous] = -1;
    outLast = previous;
}

// Changes chain links only; parent indices and deep counts are separate steps. To append a last
// child, pass the last node of the parent's subtree as after.
void LinkRangeAfter(TransformHierarchy& h, int32_t after, int32_t first, int32_t last)
{
    const int32_t next = h.nextIndices[after];
    h.nextIndices[after] = first;
    h.prevIndices[first] = after;
    h.nextIndices[last] = next;
    if (next != -1)
        h.prevIndices[next] = last;
}

// The links inside the range stay intact, so it can go straight to LinkRangeAfter or FreeRange.
void UnlinkRange(TransformHierarchy& h, int32_t first, int32_t last)
{
    const int32_t prev = h.prevIndices[first];
    const int32_t next = h.nextIndices[last];
    if (prev != -1)
        h.nextIndices[prev] = next;
    if (next != -1)
        h.prevIndices[next] = prev;
    h.prevIndices[first] = -1;
    h.nextIndices[last] = -1;
}

// The range must already be unlinked, because its old neighbours are not joined here. The other
// node fields keep their old values until the slot is reused.
void FreeRange(TransformHierarchy& h, int32_t first, int32_t last)
{
    h.nextIndices[last] = h.firstFree;
    if (h.firstFree != -1)
        h.prevIndices[h.firstFree] = last;
    h.prevIndices[first] = -1;
    h.firstFree = first;
}

// Removing a three-node subtree means calling this with its old parent and -3. The walk follows
// the current parent indices, so they must still lead through the ancestors meant.
void AddToDeepChildCount(TransformHierarchy& h, int32_t node, int32_t delta)
{
    while (node != -1)
    {
        h.deepChildCount[node] = static_cast<uint32_t>(static_cast<int32_t>(h.deepChildCount[node]) + delta);
        node = h.parentIndices[node];
    }
}

// Takes count - 1 steps along the chain, so a leaf answers itself. Counts and chain must agree:
// call it before changing one without the other.
int32_t GetLastNodeOfSubtree(const TransformHierarchy& h, uint32_t node)
{
    int32_t last = static_cast<int32_t>(node);
    for (uint32_t i = 1; i < h.deepChildCount[node]; ++i)
        last = h.nextIndices[last];
    return last;
}

void UpdateTransformType(TransformHierarchy& h, uint32_t node)
{
    h.transformType[node] = ClassifyLocalScale(h.localTransforms[node].scale);
}

// The subtree walk starts at the node itself, so that node gets the interested bits of both masks.
// This records bits only and doesn't put the hierarchy in the change queue.
void MarkNodeAndSubtree(TransformHierarchy& h, uint32_t node, uint64_t selfBits, uint64_t subtreeBits)
{
    uint64_t combined = 0;
    const uint64_t self = selfBits & h.systemInterested[node];
    h.systemChanged[node] |= self;
    combined |= self;
    if (subtreeBits != 0)
    {
        int32_t n = static_cast<int32_t>(node);
        const uint32_t count = h.deepChildCount[node];
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint64_t bits = subtreeBits & h.systemInterested[n];
            h.systemChanged[n] |= bits;
            combined |= bits;
            n = h.nextIndices[n];
        }
    }
    h.combinedSystemChanged |= combined;
}

void ReleaseNodeHandles(TransformHierarchy& h, uint32_t node)
{
    int32_t n = static_cast<int32_t>(node);
    const uint32_t count = h.deepChildCount[node];
    for (uint32_t i = 0; i < count; ++i)
    {
        if (h.nodeHandles[n] != -1)
        {
            if (gReleasedHandles == nullptr)
                gReleasedHandles = VELTO_NEW(dynamic_array<int32_t>, kMemDefault, kMemDynamicArray);
            gReleasedHandles->push_back(h.nodeHandles[n]);
            // Cleared so that a second pass over the node can't list the handle twice.
            h.nodeHandles[n] = -1;
        }
        n = h.nextIndices[n];
    }
}

uint32_t GetReleasedNodeHandleCount()
{
    return gReleasedHandles != nullptr ? static_cast<uint32_t>(gReleasedHandles->size()) : 0;
}

// The pointer holds until the next release, which may grow the list, or until the list is cleared.
const int32_t* GetReleasedNodeHandles()
{
    return gReleasedHandles != nullptr ? gReleasedHandles->data() : nullptr;
}

void ClearReleasedNodeHandles()
{
    VELTO_DELETE(gReleasedHandles, kMemDefault);
    gReleasedHandles = nullptr;
}
