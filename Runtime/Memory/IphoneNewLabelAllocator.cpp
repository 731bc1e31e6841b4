/*
 * Takes blocks from malloc or posix_memalign and enters them in the address registry, which
 * decides whether a later call may touch them. Record runs once a block exists and Forget before
 * it is given up, so the registry and the two counters change together under one mutex. Obtaining
 * and freeing the memory happens outside that mutex.
 */
#include "Runtime/Memory/IphoneNewLabelAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include <cstdlib>
#include <cstring>
#include <malloc.h>

IphoneNewLabelAllocator::IphoneNewLabelAllocator(const char* name)
    : BaseAllocator(name), m_Registry(m_BookKeepingMemoryUsage)
{
}

bool IphoneNewLabelAllocator::Record(void* ptr)
{
    // Register answers null on success. The text is kept past the locked scope so that it is
    // logged with the mutex released; an empty text still counts as failure but logs nothing.
    const char* error;
    {
        Mutex::AutoLock lock(m_Mutex);
        error = m_Registry.Register(ptr);
        if (!error)
        {
            AddAllocationCount(1);
            AddRequested(malloc_usable_size(ptr));
        }
    }
    if (error && error[0] != '\0')
        ErrorString(error);
    return error == nullptr;
}

bool IphoneNewLabelAllocator::Forget(void* ptr)
{
    Mutex::AutoLock lock(m_Mutex);
    if (!m_Registry.Unregister(ptr))
        return false;
    AddAllocationCount(-1);
    // The usable size can only be read while the block is alive, so Forget has to run before free.
    Sub(m_TotalRequestedBytes, malloc_usable_size(ptr));
    return true;
}

void* IphoneNewLabelAllocator::Allocate(size_t size, size_t alignment)
{
    void* ptr = nullptr;
    if (alignment > 8)
    {
        if (posix_memalign(&ptr, alignment, size) != 0)
            return nullptr;
    }
    else
        ptr = malloc(size);
    if (!ptr)
        return nullptr;
    if (!Record(ptr))
    {
        free(ptr);
        return nullptr;
    }
    return ptr;
}

void* IphoneNewLabelAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (!ptr)
        return Allocate(size, alignment);
    if (!Contains(ptr))
    {
        ErrorString("Invalid memory pointer was detected in IphoneNewLabelAllocator::Reallocate!");
        return nullptr;
    }
    // realloc does not promise an alignment above malloc's own, so such blocks are moved by hand.
    // If the new block fails, the old one stays valid and recorded.
    if (size != 0 && alignment > 8)
    {
        void* newPtr = Allocate(size, alignment);
        if (!newPtr)
            return nullptr;
        size_t oldSize = malloc_usable_size(ptr);
        memcpy(newPtr, ptr, oldSize < size ? oldSize : size);
        Deallocate(ptr);
        return newPtr;
    }
    // The registry lets go of the old address before the system may hand it out again.
    Forget(ptr);
    void* newPtr = realloc(ptr, size);
    if (!newPtr)
    {
        if (size != 0)
            Record(ptr);  // the old block is still there
        return nullptr;
    }
    Record(newPtr);
    return newPtr;
}

void IphoneNewLabelAllocator::Deallocate(void* ptr)
{
    if (!ptr)
        return;
    if (!Forget(ptr))
    {
        ErrorString("Invalid memory pointer was detected in IphoneNewLabelAllocator::Deallocate!");
        return;
    }
    free(ptr);
}

// An unknown pointer yields false without an error, which lets the caller look for another owner.
bool IphoneNewLabelAllocator::TryDeallocate(void* ptr)
{
    if (!ptr)
        return true;
    if (!Forget(ptr))
        return false;
    free(ptr);
    return true;
}

bool IphoneNewLabelAllocator::Contains(const void* ptr) const
{
    if (!ptr)
        return false;
    Mutex::AutoLock lock(m_Mutex);
    return m_Registry.Contains(ptr);
}

size_t IphoneNewLabelAllocator::GetPtrSize(const void* ptr) const
{
    return Contains(ptr) ? malloc_usable_size(const_cast<void*>(ptr)) : 0;
}
