/*
 * Forwards allocation calls to the calling thread's own allocator through a thread-local slot, so
 * these calls take no lock here. ThreadInitialize has to bind an allocator first; until then
 * requests return null, false or 0 and frees do nothing. A table of bound allocators, guarded by
 * one mutex, lets the size getters add up the threads entered there. ThreadCleanup, or the
 * destructor for entries still in the table, destroys the allocators.
 */
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include <new>

template<class T> __thread T* TLSAllocator<T>::s_ThreadAllocator = nullptr;

namespace memory_internal
{
    StackAllocatorCursor kNoTempStack{};
    // Without a bound allocator this points at a shared placeholder cursor instead of being null.
    __thread StackAllocatorCursor* t_TempStack = &kNoTempStack;
}

namespace
{
    // The thread's allocator and the cursor of the entry points' inline path change together.
    void BindThreadAllocator(StackAllocator*& slot, StackAllocator* allocator)
    {
        slot = allocator;
        memory_internal::t_TempStack = allocator ? allocator->GetCursor() : &memory_internal::kNoTempStack;
    }

    // The table's lock lives as long as the process: threads may end after static destruction began.
    Mutex& TableMutex()
    {
        alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
        // Placement new into static storage means no destructor is registered for the mutex, and
        // the function-local static makes its construction run once even when threads arrive
        // together.
        static Mutex* mutex = new (storage) Mutex();
        return *mutex;
    }
}
template<class T> std::atomic<int> TLSAllocator<T>::s_NumberOfInstances{0};

template<class T>
TLSAllocator<T>::TLSAllocator(const char* name, MemoryManager* manager)
    : BaseAllocator(name), m_ThreadAllocators(), m_Manager(manager)
{
    // fetch_add returns the count before this instance, so any value but 0 means another one is
    // still alive.
    if (s_NumberOfInstances.fetch_add(1) != 0)
        ErrorString("Only one instance of the TLS allocator is allowed because of TLS implementation");
}

template<class T>
TLSAllocator<T>::~TLSAllocator()
{
    for (T*& allocator : m_ThreadAllocators)
    {
        if (!allocator)
            continue;
        T* doomed = allocator;
        allocator = nullptr;
        if (s_ThreadAllocator == doomed)
            BindThreadAllocator(s_ThreadAllocator, nullptr);
        DestroyThreadAllocator(doomed);
    }
    s_NumberOfInstances.fetch_sub(1);
}

template<class T>
void TLSAllocator<T>::DestroyThreadAllocator(T* allocator)
{
    // The object sits in memory obtained from the manager, so its destructor is called by hand and
    // the memory is handed back as a separate step.
    allocator->~T();
    MemoryManager& manager = m_Manager ? *m_Manager : GetMemoryManager();
    manager.Deallocate(allocator, kMemManager);
}

template<class T>
bool TLSAllocator<T>::IsAssigned() const
{
    return s_ThreadAllocator != nullptr;
}

template<class T>
void* TLSAllocator<T>::Allocate(size_t size, size_t alignment)
{
    T* allocator = s_ThreadAllocator;
    return allocator ? allocator->Allocate(size, alignment) : nullptr;
}

template<class T>
void* TLSAllocator<T>::Reallocate(void* ptr, size_t size, size_t alignment)
{
    T* allocator = s_ThreadAllocator;
    return allocator ? allocator->Reallocate(ptr, size, alignment) : nullptr;
}

template<class T>
void TLSAllocator<T>::Deallocate(void* ptr)
{
    if (T* allocator = s_ThreadAllocator)
        allocator->Deallocate(ptr);
}

template<class T>
bool TLSAllocator<T>::TryDeallocate(void* ptr)
{
    T* allocator = s_ThreadAllocator;
    return allocator ? allocator->TryDeallocate(ptr) : false;
}

template<class T>
bool TLSAllocator<T>::Contains(const void* ptr) const
{
    T* allocator = s_ThreadAllocator;
    return allocator ? allocator->Contains(ptr) : false;
}

template<class T>
size_t TLSAllocator<T>::GetPtrSize(const void* ptr) const
{
    T* allocator = s_ThreadAllocator;
    return allocator ? allocator->GetPtrSize(ptr) : 0;
}

template<class T>
void TLSAllocator<T>::FrameMaintenance(bool cleanup)
{
    if (T* allocator = s_ThreadAllocator)
        allocator->FrameMaintenance(cleanup);
}

template<class T>
size_t TLSAllocator<T>::GetAllocatedMemorySize() const
{
    // Holding the lock keeps ThreadCleanup from taking an allocator out of the table and
    // destroying it while its size is being read.
    Mutex::AutoLock lock(TableMutex());
    size_t total = 0;
    for (T* allocator : m_ThreadAllocators)
        if (allocator)
            total += allocator->GetAllocatedMemorySize();
    return total;
}

template<class T>
size_t TLSAllocator<T>::GetReservedMemorySize() const
{
    Mutex::AutoLock lock(TableMutex());
    size_t total = 0;
    for (T* allocator : m_ThreadAllocators)
        if (allocator)
            total += allocator->GetReservedMemorySize();
    return total;
}

template<class T>
size_t TLSAllocator<T>::GetBookkeepingMemorySize() const
{
    Mutex::AutoLock lock(TableMutex());
    size_t total = 0;
    for (T* allocator : m_ThreadAllocators)
        if (allocator)
            total += allocator->GetBookkeepingMemorySize();
    return total;
}

template<class T>
void TLSAllocator<T>::ThreadInitialize(BaseAllocator* threadAllocator)
{
    // The cast is unchecked, so the caller must pass a T. Ownership passes to this class, which
    // destroys the allocator later.
    T* allocator = static_cast<T*>(threadAllocator);
    BindThreadAllocator(s_ThreadAllocator, allocator);
    Mutex::AutoLock lock(TableMutex());
    for (T*& entry : m_ThreadAllocators)
    {
        if (!entry)
        {
            entry = allocator;
            break;
        }
    }
    // A full table leaves the allocator out of the statistics only.
}

template<class T>
void TLSAllocator<T>::ThreadCleanup()
{
    T* allocator = s_ThreadAllocator;
    if (!allocator)
        return;
    BindThreadAllocator(s_ThreadAllocator, nullptr);
    {
        // The entry goes before the allocator is destroyed, so a size getter walking the table
        // under the lock cannot meet a dead object. If the table was full at binding, no entry
        // matches, yet the allocator is still destroyed because it was found through the slot.
        Mutex::AutoLock lock(TableMutex());
        for (T*& entry : m_ThreadAllocators)
        {
            if (entry == allocator)
            {
                entry = nullptr;
                break;
            }
        }
    }
    DestroyThreadAllocator(allocator);
}

// The member definitions exist only in this .cpp and the header declares this instantiation
// extern, so using another T would need its own line here.
template class TLSAllocator<StackAllocator>;
