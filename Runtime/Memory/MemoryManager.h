#pragma once
// The process-wide memory manager: maps every label to its allocator.
//
// It is built on first use inside its own static arena, with only the bootstrap allocator
// "ALLOC_FALLBACK"; InitializeMainThreadAllocators (at runtime start, on the main thread) creates the
// real allocators and makes them active. Labels 0 to 143 come from the label table; labels from 144
// on are custom labels, served by the allocator placed in their slot with AddCustomAllocator.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Threads/Mutex.h"

class BaseAllocator;
class DynamicHeapAllocator;
class StackAllocator;
template<class T> class TLSAllocator;

class MemoryManager
{
public:
    MemoryManager();
    // Destroys every allocator it created (the process's instance is never destroyed).
    ~MemoryManager();
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

    [[nodiscard]] void* Allocate(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line);
    [[nodiscard]] void* Reallocate(void* ptr, size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line);
    void Deallocate(void* ptr, MemLabelId label);

    // Frees a block without knowing its label.
    void FreeByAddress(void* ptr);
    // The allocator that owns a block, or null.
    BaseAllocator* GetAllocatorContainingPtr(const void* ptr);
    // The label to allocate under for data that outlives the current thread's scope ("TempAlloc"
    // gives "TempJobAlloc"; every other label gives itself).
    MemLabelId GetCorrespondingThreadLabel(MemLabelId label) const;
    // The allocator that serves a label (custom slot, debug allocator or label table), or null.
    BaseAllocator* GetAllocator(MemLabelId label) const;

    // Called by every engine thread at its start with its temporary block size, and at its end.
    void ThreadInitialize(size_t blockSize);
    void ThreadCleanup();
    // On the main thread at runtime start: the allocators and the main thread's temporary stack.
    void InitializeMainThreadAllocators();
    // Every frame (false) and at shutdown (true): each allocator's own maintenance; every frame, the
    // process's heap also gives its free pages back to the system. Libraries beneath the engine
    // allocate from that heap too (a software rasteriser's stream blocks and the scene data of each
    // frame's draws, megabytes of it in a busy frame, freed once the frame is drawn): small blocks
    // split the holes they leave, so the next frames' blocks land on pages the heap kept, and a long
    // game's resident memory grew with every page its frames had touched since the pages were last
    // given back (given back every 50 frames, it rose 2 to 6 MB over 10,000 played frames, and
    // a frame's figure swung by as much). Each frame it costs a few tenths of a millisecond.
    void FrameMaintenance(bool cleanup);

    void InitializeDefaultAllocators();
    void InitializeSystemAllocators();
    void InitializeDebugAllocators();
    // Reports a failed allocation with an overview of every allocator.
    void OutOfMemoryError(size_t size, size_t alignment, MemLabelId label, int line, const char* file);

    // Custom labels. AddCustomAllocator places an allocator (owned by the caller, who keeps it alive
    // until RemoveCustomAllocator) in the first free slot and answers its label, or a label with
    // identifier -1 when all slots are taken. A custom label whose slot is free has no allocator:
    // allocations under it fail (out-of-memory path).
    MemLabelId AddCustomAllocator(BaseAllocator* allocator);
    void RemoveCustomAllocator(MemLabelId label);

    int GetAllocatorCount() const { return m_NumAllocators; }
    BaseAllocator* GetAllocatorAt(int index) const;
    BaseAllocator* GetFallbackAllocator() const;
    bool AreAllocatorsActive() const { return m_IsActive.load(std::memory_order_acquire); }
    bool IsDebugAllocatorMode() const { return m_IsDebugAllocatorMode; }
    // Blocks under temporary labels the bootstrap allocator handed out before activation, still live.
    int GetEarlyTemporaryAllocationCount() const { return m_EarlyTempAllocationCount.load(std::memory_order_relaxed); }

    enum
    {
        kMaxAllocators = 16,
        kMaxCustomLabels = 512,
        kArenaSize = 24 * 1024,
    };

private:
    struct LabelEntry
    {
        BaseAllocator* allocator;
        int32_t correspondingLabel;
    };

    // Objects in the static arena; running past its end stops the process.
    void* ArenaAllocate(size_t size, size_t alignment);
    template<class T, class... Args> T* ArenaNew(Args&&... args);
    void RegisterAllocator(BaseAllocator* allocator);
    void DestroyAllocators();
    BaseAllocator* CustomAllocator(int32_t identifier) const;
    BaseAllocator* AllocatorForLabel(int32_t identifier) const;
    [[nodiscard]] void* AllocateNonTemp(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line);
    void* HandleFailure(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line);
    bool ReleaseEarlyTemporary(void* ptr);

    BaseAllocator* m_Allocators[kMaxAllocators];
    int32_t m_NumAllocators;
    // Two further slot tables destroyed with the first; nothing fills them in this runtime.
    BaseAllocator* m_MainAllocators[kMaxAllocators];
    BaseAllocator* m_ThreadAllocators[kMaxAllocators];

    bool m_AllocatorsCreatedOnce;
    std::atomic<bool> m_IsActive;
    bool m_IsDebugAllocatorMode;

    TLSAllocator<StackAllocator>* m_TempAllocator;
    BaseAllocator* m_LastAllocator;  // consulted last in ownership searches; never set in this runtime
    DynamicHeapAllocator* m_FallbackAllocator;
    std::atomic<int32_t> m_EarlyTempAllocationCount;

    mutable Mutex m_CustomLabelMutex;
    // A slot holds an allocator pointer, or while free the index of the next free slot (1 to 512).
    std::atomic<uintptr_t> m_CustomAllocators[kMaxCustomLabels];
    int32_t m_FirstFreeCustomSlot;

    LabelEntry m_LabelTable[kMemLabelCount];

    size_t m_ArenaUsed;
    alignas(64) unsigned char m_Arena[kArenaSize];
};

namespace memory_internal
{
    extern std::atomic<MemoryManager*> g_MemoryManager;
    MemoryManager& CreateMemoryManager();
}

// The process's memory manager, built on first use.
inline MemoryManager& GetMemoryManager()
{
    MemoryManager* manager = memory_internal::g_MemoryManager.load(std::memory_order_acquire);
    return manager ? *manager : memory_internal::CreateMemoryManager();
}
