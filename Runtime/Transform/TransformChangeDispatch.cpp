/*
 * Hands changed transform nodes to the systems that track them, one bit of a 64-bit mask per
 * system. QueueHierarchy records a hierarchy once in m_Queue and merges its change bits into
 * m_CombinedSystemChanged, which serves as a cheap early-out. ProcessChangedTransforms splits the
 * queue into ranges, runs ProcessChangesJob on them, waits, then closes the gaps and renumbers the
 * entries. The collecting and counting calls are built on it and differ only in the batch callback
 * they pass. A hierarchy's changeDispatchIndex mirrors its place in the queue: -1 when it is not
 * queued, -2 while a run is still compacting.
 */
#include "Runtime/Transform/TransformChangeDispatch.h"

#include <atomic>
#include <cstring>

#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    // Null before CreateTransformChangeDispatch and again after DestroyTransformChangeDispatch.
    TransformChangeDispatch* gDispatch = nullptr;

    // The handle must be 0 to 63: a shift by -1 or by 64 is undefined, so callers filter invalid
    // handles first.
    inline uint64_t Bit(TransformChangeSystemHandle handle) { return uint64_t(1) << handle; }

    struct ProcessJobRange
    {
        uint32_t start;
        uint32_t count;  // items on entry; kept hierarchies after the job ran
    };

    struct ProcessSharedData
    {
        uint64_t mask;
        uint64_t excludedSystems;
        // Points at the dispatch's own queue storage. Jobs write kept entries back into it, each
        // within its own range, so they need no lock.
        TransformHierarchy** queue;
        ProcessJobRange* ranges;
        uint32_t jobCount;
        void* userData;
        TransformChangeBatchCallback batch;
        TransformChangeCompletionCallback completion;
    };

    // Visits the hierarchies of one range, reports nodes with bits in the mask, and compacts the
    // hierarchies that must stay queued to the front of the range. The write position never passes
    // the read position, so no unread entry is overwritten.
    void ProcessChangesJob(void* userData, uint32_t jobIndex)
    {
        ProcessSharedData& shared = *static_cast<ProcessSharedData*>(userData);
        ProcessJobRange& range = shared.ranges[jobIndex];
        const uint64_t mask = shared.mask;

        TransformAccess accesses[kTransformChangeBatchSize];
        uint64_t bits[kTransformChangeBatchSize];
        uint32_t batchCount = 0;
        uint32_t kept = range.start;

        for (uint32_t i = range.start; i < range.start + range.count; ++i)
        {
            TransformHierarchy* h = shared.queue[i];
            // Excluded systems are dropped here, so a hierarchy whose remaining changes are all
            // theirs leaves the queue.
            uint64_t c = h->combinedSystemChanged & ~shared.excludedSystems;
            if ((c & mask) != 0)
            {
                int32_t n = 0;
                // The root's entry gives the node count of the whole tree, which bounds the walk
                // along nextIndices starting from node 0.
                const uint32_t count = h->deepChildCount[0];
                for (uint32_t k = 0; k < count; ++k)
                {
                    const uint64_t b = h->systemChanged[n] & mask;
                    if (b != 0)
                    {
                        // Clears just the reported bits. With changes 0b0110 and mask 0b0010, b is
                        // 0b0010 and 0b0100 stays for the other system.
                        h->systemChanged[n] &= ~b;
                        accesses[batchCount] = TransformAccess{ h, static_cast<uint32_t>(n) };
                        bits[batchCount] = b;
                        // The batch is not flushed between hierarchies, so one callback can
                        // receive nodes of several trees.
                        if (++batchCount == kTransformChangeBatchSize)
                        {
                            shared.batch(shared.userData, jobIndex, accesses, bits, batchCount);
                            batchCount = 0;
                        }
                    }
                    n = h->nextIndices[n];
                }
                c &= ~mask;
                h->combinedSystemChanged = c;
            }
            if (c != 0)
            {
                // A placeholder until the caller renumbers the queue: -1 would mean not queued,
                // and the final position is unknown while other ranges are still being compacted.
                h->changeDispatchIndex = -2;
                shared.queue[kept++] = h;
            }
            else
                h->changeDispatchIndex = -1;
        }
        // Delivers the remainder, fewer than 32 nodes, which the full-batch test above did not
        // send.
        if (batchCount != 0)
            shared.batch(shared.userData, jobIndex, accesses, bits, batchCount);
        range.count = kept - range.start;
    }

    // The last index of the last non-empty range above lowest, taken out of it; -1 when none.
    int32_t PopFromLastRange(ProcessJobRange* ranges, uint32_t count, uint32_t lowest)
    {
        // Runs from the last range down to lowest + 1: with count 4 and lowest 1 it tries ranges 3
        // and 2.
        for (uint32_t r = count; r-- > lowest + 1;)
        {
            if (ranges[r].count != 0)
            {
                // Decrementing first makes the sum the index of the removed entry: start 8 with
                // count 3 gives 10.
                --ranges[r].count;
                return static_cast<int32_t>(ranges[r].start + ranges[r].count);
            }
        }
        return -1;
    }

    // Once the gaps are closed this is the new queue length; 0 when no range kept anything.
    uint32_t GetLastRangeEnd(const ProcessJobRange* ranges, uint32_t count)
    {
        for (uint32_t r = count; r-- > 0;)
            if (ranges[r].count != 0)
                return ranges[r].start + ranges[r].count;
        return 0;
    }

    // Output shared by all jobs of one collecting call. The arrays must already have room for
    // capacity entries, because nothing grows them while the jobs run.
    struct CollectData
    {
        std::atomic<uint32_t> counter{ 0 };
        TransformAccess* accesses = nullptr;
        uint64_t* bits = nullptr;
        uint32_t capacity = 0;
    };

    void CollectBatch(void* userData, uint32_t, const TransformAccess* accesses, const uint64_t* bits, uint32_t count)
    {
        CollectData& data = *static_cast<CollectData*>(userData);
        // The atomic add reserves a separate stretch of the output for each batch, so jobs copy
        // without a lock: batches of 32 and 5 get offsets 0 and 32. The counter also advances for
        // entries that are later clipped, so callers must clamp it.
        uint32_t at = data.counter.fetch_add(count, std::memory_order_relaxed);
        // The count taken before processing is an upper bound; the clamp only guards the output.
        if (at >= data.capacity)
            return;
        // With capacity 40 and offset 32, a batch of 32 is cut to 8.
        if (at + count > data.capacity)
            count = data.capacity - at;
        std::memcpy(data.accesses + at, accesses, sizeof(TransformAccess) * count);
        if (data.bits != nullptr)
            std::memcpy(data.bits + at, bits, sizeof(uint64_t) * count);
    }

    // Here userData is the atomic counter itself, not a CollectData.
    void CountBatch(void* userData, uint32_t, const TransformAccess*, const uint64_t*, uint32_t count)
    {
        static_cast<std::atomic<uint32_t>*>(userData)->fetch_add(count, std::memory_order_relaxed);
    }
}

TransformChangeDispatch::TransformChangeDispatch()
    : m_CombinedSystemChanged(0)
    , m_Queue(kMemDynamicArray)
    , m_RegisteredSystems(0)
    , m_TypeBasedSystems(0)
    , m_TypeInterests(kMemHashMap)
    , m_ExcludedSystems(0)
{
    std::memset(m_InterestMasks, 0, sizeof(m_InterestMasks));
}

TransformChangeDispatch::~TransformChangeDispatch()
{
    // Hierarchies left in the queue are marked as not queued; otherwise they would keep a position
    // in a queue that no longer exists, and QueueHierarchy would refuse to add them again.
    for (size_t i = 0; i < m_Queue.size(); ++i)
        m_Queue[i]->changeDispatchIndex = -1;
}

TransformChangeSystemHandle TransformChangeDispatch::RegisterSystem(uint32_t interests)
{
    // This test also guarantees that the search below finds a free bit before the shift reaches
    // 64.
    if (m_RegisteredSystems == ~0ull)
    {
        ErrorStringFormat("Only up to %d systems are supported in TransformChangeDispatch", kMaxTransformChangeSystems);
        return -1;
    }
    TransformChangeSystemHandle handle = 0;
    // With bits 0, 1 and 3 taken, the loop stops at handle 2. Handles released by UnregisterSystem
    // are therefore reused.
    while (m_RegisteredSystems & Bit(handle))
        ++handle;
    m_RegisteredSystems |= Bit(handle);
    for (int i = 0; i < kTransformInterestCount; ++i)
        if (interests & (1u << i))
            m_InterestMasks[i] |= Bit(handle);
    return handle;
}

// Registers an ordinary system, then adds its bit to each type index in the range. Index 12 with
// count 3 covers 12, 13 and 14, so derived types must be numbered directly after their base.
TransformChangeSystemHandle TransformChangeDispatch::RegisterSystemForType(uint32_t typeIndex, uint32_t descendantCount,
                                                                           uint32_t interests)
{
    TransformChangeSystemHandle handle = RegisterSystem(interests);
    if (handle == -1)
        return -1;
    m_TypeBasedSystems |= Bit(handle);
    // A count of zero still covers the type itself.
    if (descendantCount == 0)
        descendantCount = 1;
    for (uint32_t t = typeIndex; t < typeIndex + descendantCount; ++t)
    {
        auto it = m_TypeInterests.find(static_cast<int32_t>(t));
        if (it != m_TypeInterests.end())
            it->second |= Bit(handle);
        else
            m_TypeInterests.insert(static_cast<int32_t>(t), Bit(handle));
    }
    return handle;
}

// Withdraws the bit from all the dispatch's own masks and leaves the caller's handle at -1, so a
// second call with the same variable does nothing.
void TransformChangeDispatch::UnregisterSystem(TransformChangeSystemHandle& handle)
{
    if (handle < 0 || handle >= kMaxTransformChangeSystems)
    {
        handle = -1;
        return;
    }
    const uint64_t bit = Bit(handle);
    m_RegisteredSystems &= ~bit;
    m_CombinedSystemChanged &= ~bit;
    if (m_TypeBasedSystems & bit)
    {
        // Entries stay in the map even when their mask drops to 0; GetTypeInterest then answers
        // the same as for an absent type.
        for (auto it = m_TypeInterests.begin(); it != m_TypeInterests.end(); ++it)
            it->second &= ~bit;
        m_TypeBasedSystems &= ~bit;
    }
    for (int i = 0; i < kTransformInterestCount; ++i)
        m_InterestMasks[i] &= ~bit;
    m_ExcludedSystems &= ~bit;
    handle = -1;
}

void TransformChangeDispatch::SetExcludedSystem(TransformChangeSystemHandle handle)
{
    // Replaces the previous exclusion rather than adding to it; a negative handle clears it.
    m_ExcludedSystems = handle >= 0 ? Bit(handle) : 0;
}

// Unites the masks of the requested interests: 0b101 combines the systems of interests 0 and 2.
// Bits beyond the known interests are ignored.
uint64_t TransformChangeDispatch::GetSystemMaskForInterests(uint32_t interests) const
{
    uint64_t mask = 0;
    for (int i = 0; i < kTransformInterestCount; ++i)
        if (interests & (1u << i))
            mask |= m_InterestMasks[i];
    return mask;
}

uint64_t TransformChangeDispatch::GetTypeInterest(uint32_t typeIndex) const
{
    auto it = m_TypeInterests.find(static_cast<int32_t>(typeIndex));
    return it != m_TypeInterests.end() ? it->second : 0;
}

bool TransformChangeDispatch::HasTypeInterest(uint32_t typeIndex) const
{
    return m_TypeInterests.contains(static_cast<int32_t>(typeIndex));
}

void TransformChangeDispatch::SetSystemInterested(TransformAccess access, TransformChangeSystemHandle handle, bool interested)
{
    if (handle < 0 || access.hierarchy == nullptr)
        return;
    TransformHierarchy& h = *access.hierarchy;
    // The hierarchy holds copies of the interest masks, which may predate a system registered
    // since.
    RefreshHierarchyChangeMasks(h);
    const uint64_t bit = Bit(handle);
    if (interested)
    {
        h.systemInterested[access.index] |= bit;
        // The combined interest only grows here. Turning interest off for one node leaves it set,
        // because other nodes may still need it, so it says which systems might be interested.
        h.combinedSystemInterest |= bit;
    }
    else
    {
        h.systemInterested[access.index] &= ~bit;
        // Drops a pending change too, so that the node is not reported to a system that has just
        // lost interest.
        h.systemChanged[access.index] &= ~bit;
    }
}

bool TransformChangeDispatch::GetSystemInterested(TransformAccess access, TransformChangeSystemHandle handle) const
{
    if (handle < 0 || access.hierarchy == nullptr)
        return false;
    return (access.hierarchy->systemInterested[access.index] & Bit(handle)) != 0;
}

void TransformChangeDispatch::QueueHierarchy(TransformHierarchy* h)
{
    if (h == nullptr)
        return;
    // Done even when the hierarchy is already queued: it may carry bits for further systems, and
    // without them here ProcessChangedTransforms would return early and miss those changes.
    m_CombinedSystemChanged |= h->combinedSystemChanged;
    // The -1 test keeps a hierarchy from entering the queue twice, which could put it in the
    // ranges of two jobs at once.
    if (h->changeDispatchIndex == -1 && (h->combinedSystemChanged & ~m_ExcludedSystems) != 0)
    {
        h->changeDispatchIndex = static_cast<int32_t>(m_Queue.size());
        m_Queue.push_back(h);
    }
}

void TransformChangeDispatch::RemoveFromQueue(TransformHierarchy& h)
{
    const int32_t index = h.changeDispatchIndex;
    // Ignores hierarchies that are not queued, and checks that the slot really holds this one
    // before touching it.
    if (index < 0 || static_cast<size_t>(index) >= m_Queue.size() || m_Queue[index] != &h)
        return;
    TransformHierarchy* last = m_Queue[m_Queue.size() - 1];
    m_Queue[index] = last;
    // This must precede the reset of h below: when h is itself the last entry, both names mean the
    // same hierarchy and it has to end at -1.
    last->changeDispatchIndex = index;
    m_Queue.pop_back();
    h.changeDispatchIndex = -1;
}

// Counts all nodes of each hierarchy with a matching change, without looking at single nodes: one
// changed node in a tree of 100 adds 100. It is used to size output arrays before the jobs fill
// them.
size_t TransformChangeDispatch::CountChangedUpperBound(uint64_t mask)
{
    if ((m_CombinedSystemChanged & mask) == 0 || m_Queue.size() == 0)
        return 0;
    size_t count = 0;
    for (size_t i = 0; i < m_Queue.size(); ++i)
    {
        TransformHierarchy* h = m_Queue[i];
        // Tested before the fence, so that hierarchies without an interested system cost no wait.
        if ((h->combinedSystemInterest & mask) == 0)
            continue;
        // Jobs scheduled on the hierarchy may still be writing to it, so its change bits are read
        // only after they finish.
        SyncTransformFence(h->fence);
        if ((h->combinedSystemChanged & mask) != 0)
            count += h->deepChildCount[0];
    }
    return count;
}

// Blocks until all jobs are done. The batch callback and userData must cope with concurrent calls,
// while the queue itself is repaired on the calling thread afterwards.
void TransformChangeDispatch::ProcessChangedTransforms(uint64_t mask, TransformChangeBatchCallback batch, void* userData,
                                                       TransformChangeCompletionCallback completion)
{
    if ((m_CombinedSystemChanged & mask) == 0 || m_Queue.size() == 0)
    {
        if (completion != nullptr)
            completion(userData);
        return;
    }

    const TransformJobBridge& jobs = GetTransformJobBridge();
    JobRange jobRanges[kMaxJobRanges];
    const uint32_t jobCount = uint32_t(ConfigureJobRanges(jobRanges, int(m_Queue.size()), 1, int(jobs.workerThreadCount())));

    // One block: the shared data, the range records and one dependency fence per job.
    const size_t size = sizeof(ProcessSharedData) + sizeof(ProcessJobRange) * jobCount + sizeof(TransformJobFence) * jobCount;
    // Laid out as the shared data, then jobCount ranges, then jobCount fences. The jobs use it
    // through raw pointers, so it must stay allocated until they have finished.
    char* block = static_cast<char*>(VELTO_MALLOC(kMemTempJobAlloc, size));
    ProcessSharedData* shared = new (block) ProcessSharedData();
    ProcessJobRange* ranges = reinterpret_cast<ProcessJobRange*>(block + sizeof(ProcessSharedData));
    TransformJobFence* dependencies = reinterpret_cast<TransformJobFence*>(ranges + jobCount);
    shared->mask = mask;
    shared->excludedSystems = m_ExcludedSystems;
    shared->queue = m_Queue.data();
    shared->ranges = ranges;
    shared->jobCount = jobCount;
    shared->userData = userData;
    shared->batch = batch;
    shared->completion = completion;

    for (uint32_t j = 0; j < jobCount; ++j)
    {
        ranges[j].start = uint32_t(jobRanges[j].startIndex);
        ranges[j].count = uint32_t(jobRanges[j].count);
        // The job runs after every job already scheduled on its hierarchies.
        TransformJobFence fences[64];
        uint32_t fenceCount = 0;
        TransformJobFence combined;
        for (uint32_t i = ranges[j].start; i < ranges[j].start + ranges[j].count; ++i)
        {
            if (m_Queue[i]->fence.IsEmpty())
                continue;
            // When the array is full, its fences are folded into one. The 65th fence then goes to
            // slot 1, behind the combined one in slot 0, so a range can hold any number of
            // hierarchies.
            if (fenceCount == 64)
            {
                combined = jobs.combineFences(fences, fenceCount);
                fences[0] = combined;
                fenceCount = 1;
            }
            fences[fenceCount++] = m_Queue[i]->fence;
        }
        dependencies[j] = fenceCount == 0 ? TransformJobFence() : fenceCount == 1 ? fences[0] : jobs.combineFences(fences, fenceCount);
    }

    // Only the processed bits leave the summary; changes for other systems still get past the
    // early-out in a later call.
    m_CombinedSystemChanged &= ~mask;
    // The wait is essential: the code below reads the kept counts, moves queue entries and frees
    // the block the jobs use.
    jobs.runJobsAndWait(ProcessChangesJob, shared, jobCount, dependencies);

    // Close the gaps the jobs left between the hierarchies they kept.
    for (uint32_t r = 0; r + 1 < jobCount; ++r)
    {
        // Fills each gap with entries taken from the back. With starts 0, 4, 8 and kept counts 2,
        // 4, 1, entry 8 moves to 2 and entry 7 to 3, leaving 0 to 6 filled. The order of the queue
        // is not preserved.
        while (ranges[r].start + ranges[r].count < ranges[r + 1].start)
        {
            const int32_t from = PopFromLastRange(ranges, jobCount, r);
            if (from < 0)
                break;
            m_Queue[ranges[r].start + ranges[r].count] = m_Queue[from];
            ++ranges[r].count;
        }
    }
    m_Queue.resize_uninitialized(GetLastRangeEnd(ranges, jobCount));
    // Replaces the -2 placeholders with real positions, which RemoveFromQueue relies on to find an
    // entry.
    for (size_t i = 0; i < m_Queue.size(); ++i)
        m_Queue[i]->changeDispatchIndex = static_cast<int32_t>(i);

    shared->~ProcessSharedData();
    VELTO_FREE(kMemTempJobAlloc, block);

    // Runs last, when the queue is consistent again and the temporary block is gone.
    if (completion != nullptr)
        completion(userData);
}

size_t TransformChangeDispatch::GetChangedTransforms(TransformChangeSystemHandle handle, dynamic_array<TransformAccess>& out)
{
    if (handle < 0)
    {
        out.resize_uninitialized(0);
        return 0;
    }
    const uint64_t mask = Bit(handle);
    const size_t bound = CountChangedUpperBound(mask);
    // Sized to the upper bound before the jobs start, since they write straight into this storage;
    // it is cut to the real number afterwards.
    out.resize_uninitialized(bound);
    if (bound == 0)
        return 0;
    CollectData data;
    data.accesses = out.data();
    data.capacity = static_cast<uint32_t>(bound);
    ProcessChangedTransforms(mask, CollectBatch, &data);
    const uint32_t found = data.counter.load();
    // The smaller value is taken because the counter can run past the capacity.
    out.resize_uninitialized(found < bound ? found : bound);
    return out.size();
}

// Both arrays are filled at the same offsets, so outBits[i] belongs to outAccesses[i]. The order
// of the nodes depends on how the jobs interleave.
size_t TransformChangeDispatch::GetChangedTransformsAndIndices(uint64_t mask, dynamic_array<TransformAccess>& outAccesses,
                                                               dynamic_array<uint64_t>& outBits)
{
    const size_t bound = CountChangedUpperBound(mask);
    outAccesses.resize_uninitialized(bound);
    outBits.resize_uninitialized(bound);
    if (bound == 0)
        return 0;
    CollectData data;
    data.accesses = outAccesses.data();
    data.bits = outBits.data();
    data.capacity = static_cast<uint32_t>(bound);
    ProcessChangedTransforms(mask, CollectBatch, &data);
    const size_t found = data.counter.load() < bound ? data.counter.load() : bound;
    outAccesses.resize_uninitialized(found);
    outBits.resize_uninitialized(found);
    return outAccesses.size();
}

bool TransformChangeDispatch::AnyChanged(uint64_t mask)
{
    std::atomic<uint32_t> counter{ 0 };
    // Walks all queued hierarchies rather than stopping at the first hit, because the changes are
    // consumed along the way.
    ProcessChangedTransforms(mask, CountBatch, &counter);
    return counter.load() != 0;
}

void CreateTransformChangeDispatch()
{
    // A repeated call keeps the existing instance and its registered systems.
    if (gDispatch == nullptr)
        gDispatch = VELTO_NEW(TransformChangeDispatch, kMemDefault);
}

void DestroyTransformChangeDispatch()
{
    VELTO_DELETE(gDispatch, kMemDefault);
    // With the pointer null, RefreshHierarchyChangeMasks writes zeros and a later create call can
    // build a new instance.
    gDispatch = nullptr;
    ClearReleasedNodeHandles();
}

// Dereferences without a test, so it may be called only between creation and destruction; code
// that can run outside that span should use the pointer variant below.
TransformChangeDispatch& GetTransformChangeDispatch() { return *gDispatch; }

TransformChangeDispatch* GetTransformChangeDispatchPtr() { return gDispatch; }

// The copies are a snapshot: a system registered later is not in them until the next refresh.
void RefreshHierarchyChangeMasks(TransformHierarchy& h)
{
    if (gDispatch == nullptr)
    {
        h.selfChangeMask = h.positionChangeMask = h.rotationChangeMask = h.scaleChangeMask = 0;
        return;
    }
    h.selfChangeMask = gDispatch->GetInterestMask(7);
    h.positionChangeMask = gDispatch->GetInterestMask(0);
    h.rotationChangeMask = gDispatch->GetInterestMask(1);
    h.scaleChangeMask = gDispatch->GetInterestMask(2);
}

#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    // Both dispatches come up before the transform classes register their systems.
    void InitializeTransformDispatches(void*)
    {
        CreateTransformChangeDispatch();
        CreateTransformHierarchyChangeDispatch();
    }
    void CleanupTransformDispatches(void*)
    {
        // Torn down in the reverse order of creation.
        DestroyTransformHierarchyChangeDispatch();
        DestroyTransformChangeDispatch();
    }
    RegisterRuntimeInitializeAndCleanup sTransformDispatchRegistration(InitializeTransformDispatches, CleanupTransformDispatches, kRuntimeInitOrderTransformDispatch);
}
