#pragma once
// The owners' allocator of animation data and the destroy of the two-field blobs. Every owner of
// animation data (an Animator, a controller, a playable) holds one engine allocator on its own memory
// label and passes it to each Create and the matching Destroy; a blob always goes back through the
// allocator that made it.
#include <cstdint>

#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace jorvane
{
namespace memory
{
    // Engine allocation under one label.
    class JorvaneAllocator : public Allocator
    {
    public:
        explicit JorvaneAllocator(MemLabelId label) : m_Label(label) {}

        void* Allocate(uint64_t size, size_t alignment) override
        {
            return AllocateWithLabel(size_t(size), alignment, m_Label, kAllocateOptionNone, nullptr, 0);
        }
        void Deallocate(void* address) override { FreeWithLabel(address, m_Label); }
        MemLabelId GetLabel() const { return m_Label; }

    private:
        MemLabelId m_Label;
    };
}

    // The Destroy of a blob {count, offset pointer to its data}: nothing for null; otherwise the data
    // (when there is any), then the blob.
    template<class Blob>
    void DestroyWithOffsetData(Blob* blob, memory::Allocator& allocator)
    {
        if (blob == nullptr)
            return;
        void* data;
        if constexpr (requires { blob->m_X; })
            data = blob->m_X.Get();
        else
            data = blob->m_Data.Get();
        if (data != nullptr)
            allocator.Deallocate(data);
        allocator.Deallocate(blob);
    }
}
