#pragma once
// The general-purpose allocator: system heap blocks with a size header, every live block recorded in
// an address registry so that ownership is answered without touching the block.
#include "Runtime/Memory/AddressRegistry.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

class VeltoDefaultAllocator : public BaseAllocator
{
public:
    explicit VeltoDefaultAllocator(const char* name);

    [[nodiscard]] void* Allocate(size_t size, size_t alignment) override;
    [[nodiscard]] void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    [[nodiscard]] bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) const override;
    size_t GetPtrSize(const void* ptr) const override;

    // Fixed cost of one block in the counters: the header and the largest pad.
    enum { kBlockBookkeeping = 23 };

private:
    // Unregisters and frees; false when the pointer is not a live block of this allocator.
    bool Release(void* ptr);
    void PostRegistryError(const char* message);

    mutable Mutex m_Mutex;
    AddressRegistry m_Registry;
};
