#include "Runtime/Memory/VeltoDefaultAllocator.h"
#include "Runtime/Memory/SystemHeapBlock.h"
#include "Runtime/Logging/LogAssert.h"

VeltoDefaultAllocator::VeltoDefaultAllocator(const char* name)
    : BaseAllocator(name), m_Registry(m_BookKeepingMemoryUsage)
{
}

void VeltoDefaultAllocator::PostRegistryError(const char* message)
{
    if (message && message[0] != '\0')
        ErrorString(message);
}

void* VeltoDefaultAllocator::Allocate(size_t size, size_t alignment)
{
    void* ptr = SystemHeapBlock::Allocate(size, alignment);
    if (!ptr)
        return nullptr;
    const char* error;
    {
        Mutex::AutoLock lock(m_Mutex);
        error = m_Registry.Register(ptr);
        if (!error)
        {
            AddAllocationCount(1);
            AddRequested(size);
            Add(m_BookKeepingMemoryUsage, kBlockBookkeeping);
            Add(m_TotalReservedBytes, size + kBlockBookkeeping);
        }
    }
    if (error)
    {
        // A block that cannot be recorded could never be found again: give it back.
        SystemHeapBlock::Free(ptr);
        PostRegistryError(error);
        return nullptr;
    }
    return ptr;
}

bool VeltoDefaultAllocator::Release(void* ptr)
{
    size_t size;
    {
        Mutex::AutoLock lock(m_Mutex);
        if (!m_Registry.Unregister(ptr))
            return false;
        size = SystemHeapBlock::GetSize(ptr);
        AddAllocationCount(-1);
        Sub(m_TotalRequestedBytes, size);
        Sub(m_BookKeepingMemoryUsage, kBlockBookkeeping);
        Sub(m_TotalReservedBytes, size + kBlockBookkeeping);
    }
    SystemHeapBlock::Free(ptr);
    return true;
}

void VeltoDefaultAllocator::Deallocate(void* ptr)
{
    if (!ptr)
        return;
    // A pointer this allocator never handed out is left alone: freeing it would corrupt the heap.
    if (!Release(ptr))
        ErrorString("Invalid memory pointer was detected in VeltoDefaultAllocator::Deallocate!");
}

bool VeltoDefaultAllocator::TryDeallocate(void* ptr)
{
    if (!ptr)
        return true;
    return Release(ptr);
}

void* VeltoDefaultAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (!ptr)
        return Allocate(size, alignment);

    // The block leaves the registry before the system moves it: once moved, its old address may be
    // handed to another thread at once.
    bool known;
    size_t oldSize = 0;
    {
        Mutex::AutoLock lock(m_Mutex);
        known = m_Registry.Unregister(ptr);
        if (known)
            oldSize = SystemHeapBlock::GetSize(ptr);
    }
    if (!known)
    {
        ErrorString("Invalid memory pointer was detected in VeltoDefaultAllocator::Reallocate!");
        return nullptr;
    }

    void* newPtr = SystemHeapBlock::Reallocate(ptr, size, alignment);
    void* live = newPtr ? newPtr : ptr;
    const char* error;
    {
        Mutex::AutoLock lock(m_Mutex);
        error = m_Registry.Register(live);
        if (newPtr)
        {
            Sub(m_TotalRequestedBytes, oldSize);
            AddRequested(size);
            Sub(m_TotalReservedBytes, oldSize);
            Add(m_TotalReservedBytes, size);
        }
    }
    // A block that could not be recorded again stays valid for its user (no data is dropped); it can
    // then only be released by the error path of Deallocate, which leaves it alone.
    if (error)
        PostRegistryError(error);
    return newPtr;
}

bool VeltoDefaultAllocator::Contains(const void* ptr) const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Registry.Contains(ptr);
}

size_t VeltoDefaultAllocator::GetPtrSize(const void* ptr) const
{
    return SystemHeapBlock::GetSize(ptr);
}
