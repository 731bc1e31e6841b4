#pragma once
// The allocator behind the global operator new and delete: plain system heap blocks. Its blocks are
// recorded in an address registry, so that ownership is answered from its own records rather than
// by asking the system heap about a pointer it may never have handed out. It counts its blocks and
// their usable bytes for the memory overview.
#include "Runtime/Memory/AddressRegistry.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    explicit IphoneNewLabelAllocator(const char* name = "IOS new_delete");

    [[nodiscard]] void* Allocate(size_t size, size_t alignment) override;
    [[nodiscard]] void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    [[nodiscard]] bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) const override;
    size_t GetPtrSize(const void* ptr) const override;

private:
    bool Record(void* ptr);
    bool Forget(void* ptr);

    mutable Mutex m_Mutex;
    AddressRegistry m_Registry;
};
