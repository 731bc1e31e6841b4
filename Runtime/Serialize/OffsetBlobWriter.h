#pragma once
// Lays nested structures out in one contiguous byte block with relative pointers (OffsetPtr), so the
// block can be copied anywhere and used in place. The writer is a transfer kind: a structure's
// transfer function visits its plain fields with Transfer and its pointers with TransferOffsetPtr or
// TransferOffsetPtrArray. Every structure is written into a block of the output that mirrors its
// memory layout: a field goes to its distance from the start of the structure being written, and
// the pointed-to data of a pointer follows at the end of the output, aligned as the pointer asks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <type_traits>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Serialize/OffsetPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Utilities/dynamic_array.h"

// Where an offset pointer was written: the pointer's position in the output, where its data starts
// and the output's size before that data (the alignment padding lies in between). All three are
// kNullOffsetPointerPosition for a null pointer.
struct OffsetPointerRecord
{
    size_t pointerPosition;
    size_t dataStart;
    size_t sizeBefore;
};

enum : size_t
{
    kNullOffsetPointerPosition = 0xFFFFF,
};

class OffsetBlobWriter : public TransferBase
{
public:
    // Build targets 19, 24, 25 and -2 (the running platform) take 64-bit offsets, the others 32-bit.
    // With kTransferSwapEndianess the offsets and values are written in the other byte order.
    OffsetBlobWriter(dynamic_array<uint8_t>& output, uint32_t flags, int32_t buildTarget);

    bool IsWriting() const { return true; }
    int32_t GetBuildTarget() const { return m_BuildTarget; }
    bool HasWideOffsets() const { return m_WideOffsets; }
    size_t GetOffsetWidth() const { return m_WideOffsets ? 8 : 4; }
    void SetDeduplicate(bool deduplicate) { m_Deduplicate = deduplicate; }
    size_t GetBlockDepth() const { return m_Blocks.size(); }
    // False once a field fell outside the block of the structure being written (it was not written).
    bool IsValid() const { return !m_Failed; }

    // Opens a block of size bytes for the structure at source: it starts at the output's size rounded
    // up to the alignment, and the output grows to its end with zero bytes.
    void BeginBlock(size_t size, const void* source, size_t alignment);
    void EndBlock();
    // Writes the current block's next offset pointer, aimed at where data will start: the output's
    // size rounded up to the alignment (0 for a null pointer).
    void WriteOffsetPointer(bool nonNull, OffsetPointerRecord& record, size_t alignment);
    // With deduplication on: when the data written for the pointer since the record equals an earlier
    // run of the output at a multiple of the alignment, the pointer is aimed at that run and the new
    // data is cut off again.
    void Deduplicate(const OffsetPointerRecord& record, size_t alignment);

    template<class T>
    void Transfer(T& data, const char*, uint32_t = kNoTransferMetaFlags)
    {
        const bool opensBlock = m_BeginBlocks;
        if (opensBlock)
            BeginBlock(sizeof(T), &data, alignof(T));
        PlaceField(&data);
        SerializeTraits<T>::Transfer(data, *this);
        if (opensBlock)
            EndBlock();
    }

    template<class T>
    void TransferBasicData(T& data)
    {
        T value = data;
        if (sizeof(T) > 1 && ConvertEndianess())
            SwapEndianBytes(value);
        WriteBytes(&value, sizeof(T));
    }

    // A pointer to one T.
    template<class T>
    void TransferOffsetPtr(OffsetPtr<T>& pointer, const char* name, size_t alignment = alignof(T))
    {
        TransferOffsetPtrArray(pointer, 1, name, alignment);
    }

    // A pointer to count consecutive T (a null pointer or a count of 0 writes a null pointer).
    template<class T>
    void TransferOffsetPtrArray(OffsetPtr<T>& pointer, size_t count, const char*, size_t alignment = alignof(T))
    {
        // A pointer met where a new structure begins gets a block of its own.
        const bool opensBlock = m_BeginBlocks;
        if (opensBlock)
            BeginBlock(sizeof(OffsetPtr<T>), &pointer, 8);
        PlaceField(&pointer);
        T* target = pointer.Get();
        const bool nonNull = target != nullptr && count > 0;
        OffsetPointerRecord record;
        WriteOffsetPointer(nonNull, record, alignment);
        if (nonNull)
        {
            BeginBlock(sizeof(T) * count, target, alignment);
            for (size_t i = 0; i < count; ++i)
                Transfer(target[i], "data");
            EndBlock();
            Deduplicate(record, alignment);
        }
        if (opensBlock)
            EndBlock();
    }

    // Blob layouts follow the structures' own alignment.
    void Align() {}

private:
    struct BlockContext
    {
        uint64_t start;
        uint64_t writeOffset;
        const void* source;
        uint64_t size;
    };

    // Moves the current block's write offset to the field when it lies inside the block's structure.
    void PlaceField(const void* address);
    void WriteBytes(const void* bytes, size_t size);
    void WriteOffsetAt(size_t position, int64_t offset);

    dynamic_array<uint8_t>& m_Output;
    int32_t m_BuildTarget;
    bool m_BeginBlocks;
    bool m_Deduplicate;
    bool m_WideOffsets;
    bool m_Swap;
    bool m_Failed;
    std::deque<BlockContext> m_Blocks;
};

template<class T>
struct SerializeTraits<OffsetPtr<T>>
{
    static const char* GetTypeString(const OffsetPtr<T>&) { return "OffsetPtr"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;

    template<class TransferFunction>
    static void Transfer(OffsetPtr<T>& data, TransferFunction& transfer) { transfer.TransferOffsetPtr(data, "data"); }
};

// Writes the structure as a blob for the running platform (no deduplication) into a block of
// memory taken under the label with alignment 16. Answers the block (null for an empty blob) and its
// size; the caller frees it with FreeWithLabel.
template<class T>
T* CopyBlob(T& root, MemLabelId label, size_t& outSize)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    OffsetBlobWriter writer(bytes, 0, -2);
    writer.Transfer(root, "Base");
    outSize = bytes.size();
    if (outSize == 0)
        return nullptr;
    void* block = AllocateWithLabel(outSize, 16, label, kAllocateOptionNone, __FILE__, __LINE__);
    if (block == nullptr)
    {
        outSize = 0;
        return nullptr;
    }
    memcpy(block, bytes.data(), outSize);
    return static_cast<T*>(block);
}
