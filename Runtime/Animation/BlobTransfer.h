#pragma once
// How blob members take part in the transfers. Blobs hold three member forms besides plain values:
// a sub-structure behind an offset pointer ("OffsetPtr" node with one "data" child), an offset array
// (a count and an offset pointer to the elements; "vector") and a fixed-capacity array held inline
// ("staticvector"). Storage for what a read creates comes from the blob allocator the transfer carries
// as its user data; nothing is ever freed piece by piece.
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Serialize/OffsetPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace jorvane
{
    // Called when the allocator refuses storage during a streamed read: what follows would be read out
    // of place, so the rest of the stream is left unread (the stream counts as out of bounds) and an
    // error names the source and the field.
    void StopBlobRead(StreamReadTransfer& transfer, const char* field);

    template<class TransferFunction>
    memory::Allocator* GetBlobAllocator(TransferFunction& transfer)
    {
        return static_cast<memory::Allocator*>(transfer.GetUserData());
    }

    // A new structure with its construction values, from the allocator; null when it has none left.
    template<class T>
    T* NewBlobObject(memory::Allocator* allocator, size_t alignment = alignof(T))
    {
        if (allocator == nullptr)
            return nullptr;
        void* memory = allocator->Allocate(sizeof(T), alignment);
        return memory != nullptr ? new (memory) T() : nullptr;
    }

    // The bytes one element takes in the stream: a value type's own size unless it says otherwise.
    template<class T>
    constexpr size_t StreamedElementBytes()
    {
        if constexpr (requires { T::kStreamedBytes; })
            return T::kStreamedBytes;
        else
            return sizeof(T);
    }

    template<class TransferFunction>
    constexpr bool IsTypeTreeGeneration() { return std::is_same_v<TransferFunction, TypeTreeGenerateTransfer>; }

    // The bytes of the object still to be read (a large number for the writing transfers).
    template<class TransferFunction>
    int64_t RemainingObjectBytes(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer>)
            return transfer.GetStream().GetReadableBytes();
        else if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
            return transfer.GetObjectEnd() - transfer.GetActivePosition();
        else
            return INT64_MAX / 8;
    }

    // The block a stored blob size may reserve before the blob is read: a read never takes more than
    // the bytes left in the object could grow to (no stored byte grows more than fourfold in memory)
    // plus the root structures it creates for absent parts, whatever the size field says.
    template<class TransferFunction>
    uint64_t CapBlobReserve(TransferFunction& transfer, uint64_t stored, uint64_t rootBytes)
    {
        if (!transfer.IsReading())
            return stored;
        int64_t remaining = RemainingObjectBytes(transfer);
        if (remaining < 0)
            remaining = 0;
        const uint64_t limit = uint64_t(remaining) * 4 + rootBytes;
        return stored < limit ? stored : limit;
    }

    // An offset array seen as a container: resizing takes fresh storage from the allocator (the old
    // storage stays in the blob) and fills it with construction values.
    template<class T>
    struct OffsetArrayRef
    {
        typedef T value_type;
        uint32_t& count;
        OffsetPtr<T>& elements;
        memory::Allocator* allocator = nullptr;
        bool refused = false;  // storage for a stored count was refused

        size_t size() const { return count; }
        T* data() const { return elements.Get(); }
        T* begin() const { return elements.Get(); }
        T* end() const { return elements.Get() + count; }
        void resize(size_t n)
        {
            if (n == count)
                return;
            count = 0;
            elements = nullptr;
            if (n == 0)
                return;
            refused = true;
            if (allocator == nullptr || n > UINT32_MAX / sizeof(T))
                return;
            void* memory = allocator->Allocate(uint64_t(n) * sizeof(T), alignof(T));
            if (memory == nullptr)
                return;
            refused = false;
            T* typed = static_cast<T*>(memory);
            for (size_t i = 0; i < n; ++i)
                new (typed + i) T();
            elements = typed;
            count = uint32_t(n);
        }

        static const char* GetTypeString() { return "vector"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            allocator = GetBlobAllocator(transfer);
            refused = false;
            transfer.TransferSTLStyleArray(*this, kNoTransferMetaFlags);
        }
    };

    template<class T, class TransferFunction>
    void TransferOffsetArray(TransferFunction& transfer, uint32_t& count, OffsetPtr<T>& elements, const char* name)
    {
        OffsetArrayRef<T> ref{count, elements};
        transfer.Transfer(ref, name);
        if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer>)
            if (ref.refused)
                StopBlobRead(transfer, name);
    }

    // A sub-structure behind an offset pointer. A null pointer gets a new structure first (type-tree
    // generation uses a temporary instead and allocates nothing).
    template<class T, size_t Alignment = alignof(T)>
    struct OffsetPtrRef
    {
        OffsetPtr<T>& pointer;

        static const char* GetTypeString() { return "OffsetPtr"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            if constexpr (IsTypeTreeGeneration<TransferFunction>())
            {
                T temporary;
                transfer.Transfer(temporary, "data");
            }
            else
            {
                T* target = pointer.Get();
                if (target == nullptr)
                {
                    target = NewBlobObject<T>(GetBlobAllocator(transfer), Alignment);
                    if (target == nullptr)
                        return;
                    pointer = target;
                }
                transfer.Transfer(*target, "data");
            }
        }
    };

    template<class T, size_t Alignment = alignof(T), class TransferFunction>
    void TransferOffsetPtr(TransferFunction& transfer, OffsetPtr<T>& pointer, const char* name)
    {
        OffsetPtrRef<T, Alignment> ref{pointer};
        transfer.Transfer(ref, name);
        if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer>)
            if (pointer.IsNull())
                StopBlobRead(transfer, name);
    }

    // One entry of a table: an offset pointer to a separately allocated structure ("OffsetPtr" node
    // with one "data" child). The entry has the layout of the pointer it holds.
    template<class T, size_t Alignment = alignof(T)>
    struct OffsetTableEntry
    {
        OffsetPtr<T> pointer;

        static const char* GetTypeString() { return "OffsetPtr"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            OffsetPtrRef<T, Alignment> ref{pointer};
            ref.Transfer(transfer);
        }
    };

    // A table: a count and an offset pointer to that many offset pointers, each to one structure. A
    // read allocates the pointers (8-byte aligned, null) and then each structure in turn, read in
    // full before the next, so the blob is laid out depth-first in stream order.
    template<class T, size_t Alignment = alignof(T), class TransferFunction>
    void TransferOffsetTable(TransferFunction& transfer, uint32_t& count, OffsetPtr<OffsetPtr<T>>& table, const char* name)
    {
        typedef OffsetTableEntry<T, Alignment> Entry;
        static_assert(sizeof(Entry) == sizeof(OffsetPtr<T>) && std::is_standard_layout_v<Entry>);
        OffsetPtr<Entry> entries;
        // A read always builds a fresh table; what an earlier table pointed to stays in the blob.
        if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer> || std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
            count = 0;
        else
            entries = reinterpret_cast<Entry*>(table.Get());
        OffsetArrayRef<Entry> ref{count, entries};
        transfer.Transfer(ref, name);
        table = reinterpret_cast<OffsetPtr<T>*>(entries.Get());
        if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer>)
        {
            bool refused = ref.refused;
            for (uint32_t i = 0; i < count && !refused; ++i)
                refused = table[i].IsNull();
            if (refused)
                StopBlobRead(transfer, name);
        }
    }

    // A fixed-capacity array written with its capacity as count.
    template<class T, size_t Capacity>
    struct FixedArrayView
    {
        typedef T value_type;
        T* elements;
        size_t size() const { return Capacity; }
        T* data() const { return elements; }
        T* begin() const { return elements; }
        T* end() const { return elements + Capacity; }
        void resize(size_t) {}
        static const char* GetTypeString() { return "staticvector"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.TransferSTLStyleArray(*this, kNoTransferMetaFlags); }
    };

    // Reads store at most the capacity; elements past the stored count keep their values, and stored
    // elements past the capacity are skipped, so that the fields after the array are read where they
    // lie. storedCount (when given) receives the stored count, or -1 when the field is absent.
    template<class T, size_t Capacity, class TransferFunction>
    void TransferFixedArray(TransferFunction& transfer, T (&elements)[Capacity], const char* name, int32_t* storedCount = nullptr)
    {
        if (storedCount != nullptr)
            *storedCount = -1;
        if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer>)
        {
            const int32_t count = transfer.ReadArraySize();
            constexpr size_t bytes = StreamedElementBytes<T>();
            if (!transfer.CheckArrayCount(count, bytes))
                return;
            if (storedCount != nullptr)
                *storedCount = count;
            const size_t n = size_t(count) < Capacity ? size_t(count) : Capacity;
            if constexpr (IsBasicSerializeType<T>())
                transfer.ReadBasicArray(elements, sizeof(T), n);
            else
                for (size_t i = 0; i < n; ++i)
                    transfer.Transfer(elements[i], "data");
            if (size_t(count) > Capacity)
                transfer.GetStream().Skip(int64_t(size_t(count) - Capacity) * int64_t(bytes));
        }
        else if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        {
            ConversionFunction conversion = nullptr;
            const int32_t match = transfer.BeginTransfer(name, "staticvector", &conversion, 0);
            if (match == kSafeReadNotFound)
                return;
            int32_t count = 0;
            if (match > 0 && transfer.BeginArrayTransfer("Array", "Array", count))
            {
                if (storedCount != nullptr)
                    *storedCount = count;
                const size_t n = count <= 0 ? 0 : (size_t(count) < Capacity ? size_t(count) : Capacity);
                for (size_t i = 0; i < n && !transfer.IsCorrupted(); ++i)
                    transfer.Transfer(elements[i], "data");
                transfer.EndArrayTransfer();
            }
            transfer.EndTransfer();
        }
        else
        {
            FixedArrayView<T, Capacity> view{elements};
            transfer.Transfer(view, name);
        }
    }
}
