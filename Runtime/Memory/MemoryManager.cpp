/*
 * Routes each labelled request to an allocator and finds the owner by address when a block is
 * freed under a label that does not own it. Until the main thread's ThreadInitialize has built the
 * allocators, and again after its ThreadCleanup, requests go to a bootstrap allocator inside the
 * manager's own arena. TempAlloc uses the calling thread's stack allocator, or TempOverflow on a
 * thread without one. Custom labels index a separate slot table whose lookups by label take no
 * lock. Once active, an allocator that runs out leads to an out-of-memory report unless the
 * options ask for a plain null.
 */
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/DebugAllocator.h"
#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Memory/IphoneNewLabelAllocator.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Memory/VeltoDefaultAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/CoreServices.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <utility>

namespace
{
    const size_t kFallbackPoolSize = 1048576;
    const size_t kMainThreadTempSize = 1048576;
    const int kTempJobBlockSize = 262144;
    const int kTempBackgroundJobBlockSize = 1048576;
    const int kTempJobMaxBlocks = 64;
    const size_t kOutOfMemoryBufferSize = 32768;
    const size_t kSystemHeapOwnMappingBytes = 131072;

    inline bool IsTempIdentifier(int32_t id) { return id >= 0 && id <= kMemTempBackgroundJobAllocId; }

    void PrintConsole(int printType, const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        PrintToConsole(printType, format, args);
        va_end(args);
    }
}

// ---------------------------------------------------------------------------------------------------
// Construction and the static arena

MemoryManager::MemoryManager()
    : m_Allocators()
    , m_NumAllocators(0)
    , m_MainAllocators()
    , m_ThreadAllocators()
    , m_AllocatorsCreatedOnce(false)
    , m_IsActive(false)
    , m_IsDebugAllocatorMode(false)
    , m_TempAllocator(nullptr)
    , m_LastAllocator(nullptr)
    , m_FallbackAllocator(nullptr)
    , m_EarlyTempAllocationCount(0)
    , m_FirstFreeCustomSlot(0)
    , m_ArenaUsed(0)
{
    // The free custom slots form a linked list inside the table: slot 0 holds 1, slot 1 holds 2,
    // and the last holds kMaxCustomLabels, which marks the end. An allocator's address is told
    // from a link by being larger than kMaxCustomLabels.
    for (int i = 0; i < kMaxCustomLabels; ++i)
        m_CustomAllocators[i].store(static_cast<uintptr_t>(i + 1), std::memory_order_relaxed);
    // The bootstrap allocator has to exist as soon as the constructor returns, because any request
    // made before activation is served by it. It is not entered in m_Allocators, so
    // DestroyAllocators leaves it alone.
    m_FallbackAllocator = ArenaNew<DynamicHeapAllocator>(kFallbackPoolSize, size_t(0), true, "ALLOC_FALLBACK");
    for (LabelEntry& entry : m_LabelTable)
        entry = LabelEntry{m_FallbackAllocator, 0};
}

// The bootstrap allocator goes last, since the others may still give memory back to it while they
// are destroyed.
MemoryManager::~MemoryManager()
{
    m_IsActive.store(false);
    m_TempAllocator = nullptr;
    DestroyAllocators();
    m_FallbackAllocator->~DynamicHeapAllocator();
}

// Bumps through the manager's built-in storage; nothing is ever given back. The alignment must be
// a power of two: with 10 bytes used and an alignment of 16, (10 + 15) & ~15 makes the block start
// at 16.
void* MemoryManager::ArenaAllocate(size_t size, size_t alignment)
{
    size_t start = (m_ArenaUsed + alignment - 1) & ~(alignment - 1);
    // Comparing the size with the space that remains, rather than adding it to start, keeps a huge
    // size from wrapping around the check.
    if (start > kArenaSize || size > kArenaSize - start)
        __builtin_trap();  // the built-in allocators must fit: nothing can run without them
    m_ArenaUsed = start + size;
    return m_Arena + start;
}

// The object lives in the arena, so it is ended by an explicit destructor call and must never be
// passed to delete.
template<class T, class... Args>
T* MemoryManager::ArenaNew(Args&&... args)
{
    return new (ArenaAllocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
}

// The position matters: the owner search walks the table upwards, teardown walks it downwards, and
// debug mode expects its allocator at index 0.
void MemoryManager::RegisterAllocator(BaseAllocator* allocator)
{
    if (m_NumAllocators >= kMaxAllocators)
        __builtin_trap();
    m_Allocators[m_NumAllocators++] = allocator;
}

void MemoryManager::DestroyAllocators()
{
    // Last to first; the table shrinks as it goes, so that an allocator freeing memory while it is
    // destroyed finds only owners that still exist.
    for (int i = m_NumAllocators - 1; i >= 0; --i)
    {
        BaseAllocator* allocator = m_Allocators[i];
        m_Allocators[i] = nullptr;
        m_NumAllocators = i;
        allocator->~BaseAllocator();
    }
    for (BaseAllocator** table : {m_MainAllocators, m_ThreadAllocators})
    {
        // These entries are cleared before the destructor runs as well, so the table never names
        // an allocator that is being destroyed.
        for (int i = kMaxAllocators - 1; i >= 0; --i)
        {
            if (BaseAllocator* allocator = table[i])
            {
                table[i] = nullptr;
                allocator->~BaseAllocator();
            }
        }
    }
    if (BaseAllocator* last = m_LastAllocator)
    {
        m_LastAllocator = nullptr;
        last->~BaseAllocator();
    }
}

BaseAllocator* MemoryManager::GetAllocatorAt(int index) const
{
    return index >= 0 && index < m_NumAllocators ? m_Allocators[index] : nullptr;
}

BaseAllocator* MemoryManager::GetFallbackAllocator() const
{
    return m_FallbackAllocator;
}

// ---------------------------------------------------------------------------------------------------
// Set-up and teardown

void MemoryManager::InitializeSystemAllocators()
{
#if defined(__GLIBC__)
    // Blocks of kSystemHeapOwnMappingBytes and more get mappings of their own, whatever was freed
    // before. Left to itself the system heap raises that bound to the largest such block freed
    // (the loading's buffers of megabytes), and from then on serves a frame's passing blocks of
    // hundreds of kilobytes from the heap, between blocks that stay: their pages are then given back
    // only by the frame maintenance and are faulted in again by the next frame: a played run held 4
    // to 5 MB more.
    (void)mallopt(M_MMAP_THRESHOLD, int(kSystemHeapOwnMappingBytes));
#endif
    VeltoDefaultAllocator* defaultAllocator = ArenaNew<VeltoDefaultAllocator>("ALLOC_DEFAULT");
    ThreadsafeLinearAllocator* tempJob = ArenaNew<ThreadsafeLinearAllocator>(kTempJobBlockSize, kTempJobMaxBlocks, "ALLOC_TEMP_JOB", this);
    ThreadsafeLinearAllocator* tempBackgroundJob =
        ArenaNew<ThreadsafeLinearAllocator>(kTempBackgroundJobBlockSize, kTempJobMaxBlocks, "ALLOC_TEMP_BACKGROUND_JOB", this);
    IphoneNewLabelAllocator* newDelete = ArenaNew<IphoneNewLabelAllocator>("IOS new_delete");
    VeltoDefaultAllocator* gameObject = ArenaNew<VeltoDefaultAllocator>("ALLOC_GAMEOBJECT");
    VeltoDefaultAllocator* gfx = ArenaNew<VeltoDefaultAllocator>("ALLOC_GFX");
    VeltoDefaultAllocator* profiler = ArenaNew<VeltoDefaultAllocator>("ALLOC_PROFILER");

    // Registered in the order the owner search should try them. The temporary thread allocator
    // follows later, in InitializeDefaultAllocators, and is therefore the first to be destroyed.
    RegisterAllocator(defaultAllocator);
    RegisterAllocator(tempJob);
    RegisterAllocator(tempBackgroundJob);
    RegisterAllocator(newDelete);
    RegisterAllocator(gameObject);
    RegisterAllocator(gfx);
    RegisterAllocator(profiler);

    // Every label starts at the default allocator and the lines below redirect some of them, so
    // this loop has to come first. A label not named below, TempOverflow for one, stays with
    // ALLOC_DEFAULT.
    for (LabelEntry& entry : m_LabelTable)
        entry = LabelEntry{defaultAllocator, 0};
    m_LabelTable[kMemTempJobAllocId].allocator = tempJob;
    m_LabelTable[kMemTempBackgroundJobAllocId].allocator = tempBackgroundJob;
    m_LabelTable[kMemNewDeleteId].allocator = newDelete;
    m_LabelTable[kMemBaseObjectId].allocator = gameObject;
    for (int id : {kMemDynamicGeometryId, kMemVertexDataId, kMemImmediateGeometryId, kMemGeometryId, kMemBatchedGeometryId, kMemTextureId})
        m_LabelTable[id].allocator = gfx;
    for (int id : {kMemProfilerId, kMemMemoryProfilerId, kMemMemoryProfilerStringId})
        m_LabelTable[id].allocator = profiler;
    // Bootstrap memory keeps coming from the allocator that outlives DestroyAllocators.
    m_LabelTable[kMemBootstrapId].allocator = m_FallbackAllocator;
}

// One allocator takes over all the built-in labels. It must be the first one registered, because
// AllocatorForLabel answers m_Allocators[0] in this mode.
void MemoryManager::InitializeDebugAllocators()
{
    DebugAllocator* debugAllocator = ArenaNew<DebugAllocator>("ALLOC_DEBUG");
    char value[64] = "";
    MemoryCommandLineQuery query = GetCoreServices().memoryCommandLineQuery;
    // A value starting with 0 selects no guard and one starting with 1 a read-only guard; anything
    // else, an empty value included, selects the inaccessible guard.
    if (query && query("debugallocator", value, sizeof value))
        debugAllocator->SetGuardMode(value[0] == '0' ? DebugAllocator::kGuardNone
                                     : value[0] == '1' ? DebugAllocator::kGuardReadOnly
                                                       : DebugAllocator::kGuardInaccessible);
    RegisterAllocator(debugAllocator);
    for (LabelEntry& entry : m_LabelTable)
        entry = LabelEntry{debugAllocator, 0};
}

// Chooses the debug or the normal set of allocators, then adds the per-thread temporary allocator
// to either. Activation is the last step.
void MemoryManager::InitializeDefaultAllocators()
{
    char value[64] = "";
    MemoryCommandLineQuery query = GetCoreServices().memoryCommandLineQuery;
    if (query && query("debugallocator", value, sizeof value))
    {
        InitializeDebugAllocators();
        m_IsDebugAllocatorMode = true;
    }
    else if (!m_IsDebugAllocatorMode)
        InitializeSystemAllocators();

    m_TempAllocator = ArenaNew<TLSAllocator<StackAllocator>>("ALLOC_TEMP_THREAD", this);
    // Both set-up paths above fill the whole label table, so the TempAlloc entry can only be
    // written after them. TempJobAlloc is its counterpart for GetCorrespondingThreadLabel.
    m_LabelTable[kMemTempAllocId] = LabelEntry{m_TempAllocator, kMemTempJobAllocId};
    RegisterAllocator(m_TempAllocator);

    m_AllocatorsCreatedOnce = true;
    // The release store pairs with the acquire loads in Allocate, Deallocate and Reallocate: a
    // thread that sees the manager active also sees the finished label table.
    m_IsActive.store(true, std::memory_order_release);
}

// Does nothing once the allocators have been created, even after shutdown, since
// m_AllocatorsCreatedOnce is never reset.
void MemoryManager::InitializeMainThreadAllocators()
{
    if (!m_AllocatorsCreatedOnce)
        ThreadInitialize(kMainThreadTempSize);
}

// Gives the calling thread its temporary stack. The main thread has to come first, because its
// call is the one that creates the allocators; a thread arriving earlier finds m_TempAllocator
// null and gets no stack.
void MemoryManager::ThreadInitialize(size_t blockSize)
{
    bool mainThread = CurrentThreadIsMainThread();
    if (mainThread && !m_AllocatorsCreatedOnce)
        InitializeDefaultAllocators();
    // In debug mode no thread gets a stack, so TempAlloc requests fall through to TempOverflow and
    // reach the debug allocator. A second call on the same thread also ends here.
    if (m_IsDebugAllocatorMode || !m_TempAllocator || m_TempAllocator->IsAssigned())
        return;
    // The stack allocator object itself is ordinary labelled memory. If it cannot be had, the
    // thread simply runs without a stack and uses TempOverflow.
    void* memory = Allocate(sizeof(StackAllocator), 16, kMemManager, kAllocateOptionNone, __FILE__, __LINE__);
    if (!memory)
        return;
    // Only the main thread's stack is given TempJobAlloc as its label; stacks of other threads get
    // TempOverflow.
    StackAllocator* stack = new (memory) StackAllocator(blockSize, mainThread ? kMemTempJobAlloc : kMemTempOverflow, "ALLOC_TEMP_THREAD", this);
    m_TempAllocator->ThreadInitialize(stack);
}

// On any thread but the main one this only releases what the allocators hold for that thread. On
// the main thread it goes on to tear everything down, so the other threads must have finished by
// then.
void MemoryManager::ThreadCleanup()
{
    for (int i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->ThreadCleanup();
    if (!CurrentThreadIsMainThread())
    {
        if (m_LastAllocator)
            m_LastAllocator->ThreadCleanup();
        return;
    }
    // Engine shutdown: everything after this is served by the bootstrap allocator.
    m_TempAllocator = nullptr;
    // Cleared before the destruction starts, because the label table still names the old
    // allocators until the loop below. While inactive, Allocate and Reallocate use the bootstrap
    // allocator and Deallocate searches by address, so none of them reads that table.
    m_IsActive.store(false, std::memory_order_release);
    DestroyAllocators();
    for (LabelEntry& entry : m_LabelTable)
        entry = LabelEntry{m_FallbackAllocator, 0};
}

// Passes the call on to each registered allocator. Only when cleanup is false is the system heap
// then asked to return its unused pages.
void MemoryManager::FrameMaintenance(bool cleanup)
{
    for (int i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->FrameMaintenance(cleanup);
    if (cleanup)
        return;
#if defined(__GLIBC__)
    (void)malloc_trim(0);
#endif
}

// ---------------------------------------------------------------------------------------------------
// Labels and owners

BaseAllocator* MemoryManager::CustomAllocator(int32_t identifier) const
{
    // Custom identifiers start at kMemLabelCount: with 144 built-in labels, 146 means slot 2,
    // while a built-in label gives a negative slot and is turned away.
    int32_t slot = identifier - kMemLabelCount;
    if (slot < 0 || slot >= kMaxCustomLabels)
        return nullptr;
    uintptr_t value = m_CustomAllocators[slot].load(std::memory_order_acquire);
    // A small value is a free-list link rather than an address, so a label that was removed
    // answers null. The acquire load pairs with the release store in AddCustomAllocator, which
    // makes the allocator's contents visible without taking the mutex.
    return value > static_cast<uintptr_t>(kMaxCustomLabels) ? reinterpret_cast<BaseAllocator*>(value) : nullptr;
}

BaseAllocator* MemoryManager::AllocatorForLabel(int32_t identifier) const
{
    if (identifier >= kMemLabelCount)
        return CustomAllocator(identifier);
    if (identifier < 0)
        return nullptr;
    // The count is tested too, because the mode flag stays set when teardown empties the table.
    if (m_IsDebugAllocatorMode && m_NumAllocators > 0)
        return m_Allocators[0];
    return m_LabelTable[identifier].allocator;
}

// TempAlloc is read straight from the table to step round the debug-mode shortcut, so its answer
// is the per-thread allocator in that mode as well.
BaseAllocator* MemoryManager::GetAllocator(MemLabelId label) const
{
    if (label.identifier == kMemTempAllocId)
        return m_LabelTable[kMemTempAllocId].allocator;
    return AllocatorForLabel(label.identifier);
}

// A corresponding label of 0 means there is none, and the label comes back unchanged. TempAlloc,
// for instance, becomes TempJobAlloc once the allocators are set up.
MemLabelId MemoryManager::GetCorrespondingThreadLabel(MemLabelId label) const
{
    if (label.identifier >= 0 && label.identifier < kMemLabelCount && m_LabelTable[label.identifier].correspondingLabel != 0)
        return MemLabelId{m_LabelTable[label.identifier].correspondingLabel};
    return label;
}

// Answers the label -1 for a null allocator or a full table. The manager stores only the address:
// it does not own the allocator, which has to stay alive until its label is removed.
MemLabelId MemoryManager::AddCustomAllocator(BaseAllocator* allocator)
{
    if (!allocator)
        return MemLabelId{-1};
    Mutex::AutoLock lock(m_CustomLabelMutex);
    if (m_FirstFreeCustomSlot >= kMaxCustomLabels)
        return MemLabelId{-1};
    // Takes the head of the free list and moves the head to the link stored there. The link must
    // be read before the address overwrites it: the first call takes slot 0, moves the head to 1
    // and returns label 144.
    int32_t slot = m_FirstFreeCustomSlot;
    m_FirstFreeCustomSlot = static_cast<int32_t>(m_CustomAllocators[slot].load(std::memory_order_relaxed));
    m_CustomAllocators[slot].store(reinterpret_cast<uintptr_t>(allocator), std::memory_order_release);
    return MemLabelId{kMemLabelCount + slot};
}

void MemoryManager::RemoveCustomAllocator(MemLabelId label)
{
    int32_t slot = label.identifier - kMemLabelCount;
    if (slot < 0 || slot >= kMaxCustomLabels)
        return;
    Mutex::AutoLock lock(m_CustomLabelMutex);
    if (m_CustomAllocators[slot].load(std::memory_order_relaxed) <= static_cast<uintptr_t>(kMaxCustomLabels))
        return;  // already free
    // The freed slot becomes the new head, so it is the next to be reused. With slots 0 and 1
    // taken, removing label 144 stores 2 in slot 0 and sets the head to 0; the next allocator
    // added is given 144 again, and a stale copy of the old label would then reach it.
    m_CustomAllocators[slot].store(static_cast<uintptr_t>(m_FirstFreeCustomSlot), std::memory_order_release);
    m_FirstFreeCustomSlot = slot;
}

// Asks the registered allocators first, then the bootstrap allocator, then the custom ones. This
// is a linear search, which is why Deallocate tries the label's own allocator before coming here.
BaseAllocator* MemoryManager::GetAllocatorContainingPtr(const void* ptr)
{
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        BaseAllocator* allocator = m_Allocators[i];
        if (allocator->IsAssigned() && allocator->Contains(ptr))
            return allocator;
    }
    if (m_FallbackAllocator->Contains(ptr))
        return m_FallbackAllocator;
    {
        // Removal takes the same mutex, so a custom allocator cannot be unregistered between
        // reading its slot and asking it about the pointer.
        Mutex::AutoLock lock(m_CustomLabelMutex);
        for (const std::atomic<uintptr_t>& slot : m_CustomAllocators)
        {
            uintptr_t value = slot.load(std::memory_order_relaxed);
            if (value > static_cast<uintptr_t>(kMaxCustomLabels) && reinterpret_cast<BaseAllocator*>(value)->Contains(ptr))
                return reinterpret_cast<BaseAllocator*>(value);
        }
    }
    if (m_LastAllocator && m_LastAllocator->Contains(ptr))
        return m_LastAllocator;
    return nullptr;
}

void MemoryManager::FreeByAddress(void* ptr)
{
    if (!ptr)
        return;
    if (BaseAllocator* owner = GetAllocatorContainingPtr(ptr))
    {
        owner->Deallocate(ptr);
        return;
    }
    // No allocator of the engine owns it: a block of the system heap.
    if (AreAllocatorsActive())
        free(ptr);
}

// A temporary block the bootstrap allocator handed out before activation goes back to it.
bool MemoryManager::ReleaseEarlyTemporary(void* ptr)
{
    // Membership is tested before the count is lowered, so m_EarlyTempAllocationCount follows only
    // blocks that really came from the bootstrap allocator. Once it is back at zero, callers skip
    // this check at the cost of one atomic load.
    if (!m_FallbackAllocator->Contains(ptr))
        return false;
    m_FallbackAllocator->Deallocate(ptr);
    m_EarlyTempAllocationCount.fetch_sub(1, std::memory_order_relaxed);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Allocation

namespace
{
    // At least 16 and a multiple of 16; false when the request cannot be represented.
    inline bool NormalizeRequest(size_t& size, size_t& alignment)
    {
        if (size == 0)
            size = 1;
        if (alignment == 0)
            alignment = 1;
        // Rounds up to the next multiple of 16: 1 gives (0 | 15) + 1 = 16, 16 stays 16, and 24
        // gives (23 | 15) + 1 = 32.
        alignment = ((alignment - 1) | 15) + 1;
        // Leaves headroom for what an allocator adds to the size. The first test protects the
        // subtraction in the second, and it also catches an alignment that wrapped to 0 above,
        // since 0 - 1 is the largest size_t.
        return !(alignment - 1 > SIZE_MAX - 65537 || size > SIZE_MAX - 65537 - (alignment - 1));
    }

    void ReportOverflow(int options)
    {
        if (options & kAllocateOptionReturnNullIfOutOfMemory)
            WarningString("Overflow in memory allocator.");
        else
            ErrorString("Overflow in memory allocator.");
    }
}

// The single end for an allocator that ran out: it reports unless the caller accepted failure, and
// answers null either way.
void* MemoryManager::HandleFailure(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
{
    if (!(options & kAllocateOptionReturnNullIfOutOfMemory))
        OutOfMemoryError(size, alignment, label, line, file);
    return nullptr;
}

// A label with no allocator behind it, such as a removed custom label, ends in the same failure
// path as an allocator that is out of memory.
void* MemoryManager::AllocateNonTemp(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
{
    BaseAllocator* allocator = AllocatorForLabel(label.identifier);
    void* ptr = allocator ? allocator->Allocate(size, alignment) : nullptr;
    if (ptr)
        return ptr;
    return HandleFailure(size, alignment, label, options, file, line);
}

void* MemoryManager::Allocate(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
{
    if (!NormalizeRequest(size, alignment))
    {
        ReportOverflow(options);
        return nullptr;
    }
    // While inactive, a failure is returned as null without a report. Temporary blocks are counted
    // here because they may be freed after activation, when their label would lead to an allocator
    // that never saw them.
    if (!m_IsActive.load(std::memory_order_acquire))
    {
        void* ptr = m_FallbackAllocator->Allocate(size, alignment);
        if (ptr && IsTempIdentifier(label.identifier))
            m_EarlyTempAllocationCount.fetch_add(1, std::memory_order_relaxed);
        return ptr;
    }
    if (label.identifier == kMemTempAllocId)
    {
        // The temporary allocator serves the calling thread from its own stack allocator. With one,
        // null means its overflow allocator ran out: a failure. Without one (a thread the engine did
        // not start, or debug-allocator mode) the request is "TempOverflow".
        if (StackAllocator* stack = TLSAllocator<StackAllocator>::GetThreadAllocator())
        {
            void* ptr = stack->Allocate(size, alignment);
            return ptr ? ptr : HandleFailure(size, alignment, label, options, file, line);
        }
        label = kMemTempOverflow;
    }
    return AllocateNonTemp(size, alignment, label, options, file, line);
}

void MemoryManager::Deallocate(void* ptr, MemLabelId label)
{
    if (!ptr)
        return;
    int32_t id = label.identifier;
    if (!m_IsActive.load(std::memory_order_acquire))
    {
        // The count is tested first, so the bootstrap allocator is searched only while early
        // temporary blocks are outstanding.
        if (IsTempIdentifier(id) && m_EarlyTempAllocationCount.load(std::memory_order_relaxed) > 0 && ReleaseEarlyTemporary(ptr))
            return;
        FreeByAddress(ptr);
        return;
    }
    if (IsTempIdentifier(id) && m_EarlyTempAllocationCount.load(std::memory_order_relaxed) > 0 && ReleaseEarlyTemporary(ptr))
        return;
    if (id == kMemTempAllocId)
    {
        if (StackAllocator* stack = TLSAllocator<StackAllocator>::GetThreadAllocator())
        {
            // Temporary blocks of this thread live in its stack; there is nowhere else to free them.
            (void)stack->TryDeallocate(ptr);
            return;
        }
        id = kMemTempOverflowId;
    }
    if (IsTempIdentifier(id))
    {
        // Temporary labels go straight to their allocator.
        if (BaseAllocator* allocator = AllocatorForLabel(id))
            allocator->Deallocate(ptr);
        return;
    }
    // TryDeallocate refuses a foreign block instead of reporting it, so a mismatched label costs
    // an owner search and not an error.
    BaseAllocator* allocator = AllocatorForLabel(id);
    if (allocator && allocator->TryDeallocate(ptr))
        return;
    // Freed under another label than it was allocated with: find the owner.
    FreeByAddress(ptr);
}

void* MemoryManager::Reallocate(void* ptr, size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
{
    if (!ptr)
        return Allocate(size, alignment, label, options, file, line);
    // Tested before NormalizeRequest, which would turn a size of 0 into 1 and keep the block. The
    // null returned here means freed, not failed.
    if (size == 0)
    {
        Deallocate(ptr, label);
        return nullptr;
    }
    if (!NormalizeRequest(size, alignment))
    {
        ReportOverflow(options);
        return nullptr;
    }
    if (!m_IsActive.load(std::memory_order_acquire))
        return m_FallbackAllocator->Reallocate(ptr, size, alignment);

    int32_t id = label.identifier;
    if (IsTempIdentifier(id) && m_EarlyTempAllocationCount.load(std::memory_order_relaxed) > 0 && m_FallbackAllocator->Contains(ptr))
    {
        // A temporary block from before activation moves to the label's allocator.
        void* newPtr = Allocate(size, alignment, label, options, file, line);
        if (!newPtr)
            return nullptr;
        // Only the smaller of the two sizes is copied: shrinking 100 bytes to 40 copies 40, and
        // growing 40 to 100 copies the old block's own size. The old block is released after the
        // copy, never before.
        size_t oldSize = m_FallbackAllocator->GetPtrSize(ptr);
        memcpy(newPtr, ptr, oldSize < size ? oldSize : size);
        ReleaseEarlyTemporary(ptr);
        return newPtr;
    }
    if (id == kMemTempAllocId)
    {
        if (StackAllocator* stack = TLSAllocator<StackAllocator>::GetThreadAllocator())
        {
            void* newPtr = stack->Reallocate(ptr, size, alignment);
            return newPtr ? newPtr : HandleFailure(size, alignment, label, options, file, line);
        }
        id = kMemTempOverflowId;
    }
    // Temporary labels do not look for another owner: the block is taken to belong to the label's
    // allocator, just as in Deallocate.
    if (IsTempIdentifier(id))
    {
        BaseAllocator* allocator = AllocatorForLabel(id);
        void* newPtr = allocator ? allocator->Reallocate(ptr, size, alignment) : nullptr;
        return newPtr ? newPtr : HandleFailure(size, alignment, MemLabelId{id}, options, file, line);
    }

    BaseAllocator* allocator = AllocatorForLabel(id);
    // Ownership is checked first because the label may differ from the one the block was allocated
    // with; a foreign block takes the slower move below.
    if (allocator && allocator->Contains(ptr))
    {
        void* newPtr = allocator->Reallocate(ptr, size, alignment);
        return newPtr ? newPtr : HandleFailure(size, alignment, label, options, file, line);
    }

    // The block belongs to another allocator: move it to this label's.
    BaseAllocator* owner = GetAllocatorContainingPtr(ptr);
    if (!owner)
    {
        // Nothing knows the block's size: copying would read past its end. The caller keeps its block.
        ErrorString("Invalid memory pointer was detected in MemoryManager::Reallocate!");
        return nullptr;
    }
    // Allocate has already reported a failure, so none is reported here, and the caller's old
    // block remains valid. The size must be read from the owner before FreeByAddress gives the
    // block away.
    void* newPtr = Allocate(size, alignment, label, options, file, line);
    if (!newPtr)
        return nullptr;
    size_t oldSize = owner->GetPtrSize(ptr);
    memcpy(newPtr, ptr, oldSize < size ? oldSize : size);
    FreeByAddress(ptr);
    return newPtr;
}

// ---------------------------------------------------------------------------------------------------
// Out of memory

void MemoryManager::OutOfMemoryError(size_t size, size_t alignment, MemLabelId label, int line, const char* file)
{
    char stackBuffer[512];
    // The report needs memory just when memory has run out. Asking for a plain null keeps this
    // request from reporting in turn and recursing without end; the small stack buffer takes over
    // if it fails.
    char* heapBuffer = static_cast<char*>(Allocate(kOutOfMemoryBufferSize, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    char* buffer = heapBuffer ? heapBuffer : stackBuffer;
    size_t capacity = heapBuffer ? kOutOfMemoryBufferSize : sizeof stackBuffer;

    int length = snprintf(buffer, capacity,
                          "Could not allocate memory: System out of memory!\nTrying to allocate: %zuB with %zu alignment. MemoryLabel: %s\nAllocation happend at: Line:%d in %s\n",
                          size, alignment, GetMemLabelName(label), line, file ? file : "");
    // snprintf returns the length the whole text would have had, so a value of capacity or more
    // means it was cut, which a long file path can cause in the 512-byte buffer. The fixed short
    // text is sent instead.
    if (length < 0 || static_cast<size_t>(length) >= capacity)
    {
        const char* shortText = "Could not allocate memory: System out of memory!\n";
        PrintConsole(kPrintPlain, "%s", shortText);
        PostLogMessage(shortText, 0, __FILE__, __LINE__, kLogModeOutOfMemory);
    }
    else
    {
        size_t used = static_cast<size_t>(length);
        const char overviewTitle[] = "Memory overview\n\n";
        // The overview is added only to the large buffer. sizeof counts the terminator, which is
        // copied but left out of used, so the next line overwrites it.
        if (heapBuffer && capacity - used > 16 && capacity - used > sizeof overviewTitle)
        {
            memcpy(buffer + used, overviewTitle, sizeof overviewTitle);
            used += sizeof overviewTitle - 1;
            for (int i = 0; i < m_NumAllocators; ++i)
            {
                BaseAllocator* allocator = m_Allocators[i];
                char lineBuffer[256];
                int lineLength = snprintf(lineBuffer, sizeof lineBuffer, "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n",
                                          allocator->GetName(), allocator->GetAllocatedMemorySize(),
                                          allocator->GetPeakAllocatedMemorySize(), allocator->GetReservedMemorySize());
                // A line that would not fit its own buffer is left out whole, and the next
                // allocator is tried.
                if (lineLength < 0 || lineLength >= 255)
                    continue;
                // Stops while there is still room for the terminator, so the buffer is a complete
                // string after every line.
                if (used + static_cast<size_t>(lineLength) >= capacity)
                    break;
                memcpy(buffer + used, lineBuffer, static_cast<size_t>(lineLength) + 1);
                used += static_cast<size_t>(lineLength);
            }
        }
        PrintConsole(kPrintPlain, "%s", buffer);
        PostLogMessage(buffer, 0, __FILE__, __LINE__, kLogModeOutOfMemory);
    }
    if (heapBuffer)
        Deallocate(heapBuffer, kMemTempAlloc);
}

// ---------------------------------------------------------------------------------------------------
// The process's instance and the labelled entry points

namespace
{
    alignas(MemoryManager) unsigned char s_MemoryManagerStorage[sizeof(MemoryManager)];
}

namespace memory_internal
{
    std::atomic<MemoryManager*> g_MemoryManager{nullptr};

    MemoryManager& CreateMemoryManager()
    {
        // Built in static storage on first use: no heap is needed, and it is never destroyed, so that
        // memory freed during the process's exit still finds its owner.
        static MemoryManager* s_MemoryManager = new (s_MemoryManagerStorage) MemoryManager();
        // Published only once the constructor has finished; the release order lets a thread that
        // loads the pointer with acquire see a fully built manager.
        g_MemoryManager.store(s_MemoryManager, std::memory_order_release);
        return *s_MemoryManager;
    }
}

namespace
{
    // The full paths, kept out of line so that the entry points' fast paths need no stack frame.
    __attribute__((noinline)) void* AllocateFullPath(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
    {
        return GetMemoryManager().Allocate(size, alignment, label, options, file, line);
    }

    __attribute__((noinline)) void DeallocateFullPath(void* ptr, MemLabelId label)
    {
        GetMemoryManager().Deallocate(ptr, label);
    }
}

namespace memory_internal
{
    void* AllocateWithLabelOutOfLine(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
    {
        // "TempAlloc" that fits in the calling thread's stack: a pointer bump. The sizes and
        // alignments taken here are those the manager's own rules leave unchanged apart from raising
        // the alignment to 16; everything else takes the full path. A thread has a stack only while
        // the allocators are active (threads end before the allocators are torn down).
        if (label.identifier == kMemTempAllocId && alignment <= 16)
        {
            if (void* ptr = TryAllocateTemp(size))
                return ptr;
        }
        return AllocateFullPath(size, alignment, label, options, file, line);
    }

    void FreeWithLabelOutOfLine(void* ptr, MemLabelId label)
    {
        // The top block of the calling thread's stack: popped at once, with the freed blocks under it.
        if (label.identifier == kMemTempAllocId)
        {
            // A thread without a stack, or a block that is not on top, falls through to the
            // manager, which sorts out the owner.
            StackAllocator* stack = TLSAllocator<StackAllocator>::GetThreadAllocator();
            if (stack && stack->TryFreeTop(ptr))
                return;
        }
        DeallocateFullPath(ptr, label);
    }
}

// Goes directly to the manager without trying the inline stack path; a TempAlloc request still
// reaches the thread's stack inside Allocate. Null comes back after the report, so callers must
// test for it.
void* NewWithLabel(size_t size, MemLabelId label, size_t alignment, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, alignment, label, kAllocateOptionNone, file, line);
}

// A null pointer is accepted and ignored by Deallocate.
void DeleteWithLabel(void* ptr, MemLabelId label) noexcept
{
    GetMemoryManager().Deallocate(ptr, label);
}

// Follows Reallocate's rules: a null pointer allocates, a size of 0 frees and returns null, and
// the result may lie at a new address.
void* ReallocateWithLabel(void* ptr, size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
{
    return GetMemoryManager().Reallocate(ptr, size, alignment, label, options, file, line);
}
