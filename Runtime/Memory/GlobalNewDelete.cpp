// The global operator new and delete family, under "NewDelete". The throwing forms must not answer
// null: after the out-of-memory report they throw std::bad_alloc.
// With shared engine libraries these are compiled into each executable instead of the core library:
// a process takes the executable's definitions first, and the sanitizer runtime, linked into the
// executable, would otherwise supply its own.
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <new>

void* operator new(size_t size)
{
    void* ptr = GetMemoryManager().Allocate(size ? size : 4, 16, kMemNewDelete, kAllocateOptionNone, "Overloaded New", 0);
    if (!ptr)
        throw std::bad_alloc();
    return ptr;
}

void* operator new[](size_t size)
{
    void* ptr = GetMemoryManager().Allocate(size ? size : 4, 16, kMemNewDelete, kAllocateOptionNone, "Overloaded New[]", 0);
    if (!ptr)
        throw std::bad_alloc();
    return ptr;
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return GetMemoryManager().Allocate(size, 16, kMemNewDelete, kAllocateOptionNone, "Overloaded New", 0);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return GetMemoryManager().Allocate(size, 16, kMemNewDelete, kAllocateOptionNone, "Overloaded New[]", 0);
}

void operator delete(void* ptr) noexcept { FreeWithLabel(ptr, kMemNewDelete); }
void operator delete[](void* ptr) noexcept { FreeWithLabel(ptr, kMemNewDelete); }
void operator delete(void* ptr, size_t) noexcept { FreeWithLabel(ptr, kMemNewDelete); }
void operator delete[](void* ptr, size_t) noexcept { FreeWithLabel(ptr, kMemNewDelete); }
void operator delete(void* ptr, const std::nothrow_t&) noexcept { FreeWithLabel(ptr, kMemNewDelete); }
void operator delete[](void* ptr, const std::nothrow_t&) noexcept { FreeWithLabel(ptr, kMemNewDelete); }
