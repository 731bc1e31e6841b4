/*
 * Gives each allocator a number, counting up from 1, and supplies the default TryDeallocate, a
 * Contains test followed by Deallocate.
 */
#include "Runtime/Memory/BaseAllocator.h"

namespace
{
    std::atomic<int32_t> s_NextAllocatorIdentifier{0};
}

BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name)
    , m_AllocatorIdentifier(s_NextAllocatorIdentifier.fetch_add(1, std::memory_order_relaxed) + 1)
{
}

BaseAllocator::~BaseAllocator() = default;

bool BaseAllocator::TryDeallocate(void* ptr)
{
    if (!Contains(ptr))
        return false;
    Deallocate(ptr);
    return true;
}
