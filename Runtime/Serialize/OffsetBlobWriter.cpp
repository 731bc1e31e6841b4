#include "Runtime/Serialize/OffsetBlobWriter.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    size_t AlignUp(size_t value, size_t alignment)
    {
        if (alignment <= 1)
            return value;
        return (value + alignment - 1) / alignment * alignment;
    }

    bool TargetHasWideOffsets(int32_t buildTarget)
    {
        return buildTarget == 19 || buildTarget == 24 || buildTarget == 25 || buildTarget == -2;
    }
}

OffsetBlobWriter::OffsetBlobWriter(dynamic_array<uint8_t>& output, uint32_t flags, int32_t buildTarget)
    : TransferBase(flags), m_Output(output), m_BuildTarget(buildTarget), m_BeginBlocks(true), m_Deduplicate(false),
      m_WideOffsets(TargetHasWideOffsets(buildTarget)), m_Swap((flags & kTransferSwapEndianess) != 0), m_Failed(false)
{
}

void OffsetBlobWriter::BeginBlock(size_t size, const void* source, size_t alignment)
{
    const size_t start = AlignUp(m_Output.size(), alignment);
    m_Output.resize_initialized(start + size, 0, true);
    m_Blocks.push_back(BlockContext{ start, 0, source, size });
    m_BeginBlocks = false;
}

void OffsetBlobWriter::EndBlock()
{
    if (!m_Blocks.empty())
        m_Blocks.pop_back();
}

void OffsetBlobWriter::PlaceField(const void* address)
{
    if (m_Blocks.empty())
        return;
    BlockContext& block = m_Blocks.back();
    const uintptr_t field = reinterpret_cast<uintptr_t>(address);
    const uintptr_t base = reinterpret_cast<uintptr_t>(block.source);
    if (field >= base && field - base < block.size)
        block.writeOffset = field - base;
}

void OffsetBlobWriter::WriteBytes(const void* bytes, size_t size)
{
    if (m_Blocks.empty() || m_Blocks.back().writeOffset + size > m_Blocks.back().size)
    {
        // A field outside the structure being written would land in another block's bytes.
        if (!m_Failed)
            ErrorString("Blob field lies outside the structure being written; it is left out.");
        m_Failed = true;
        return;
    }
    BlockContext& block = m_Blocks.back();
    memcpy(m_Output.data() + block.start + block.writeOffset, bytes, size);
    block.writeOffset += size;
}

void OffsetBlobWriter::WriteOffsetAt(size_t position, int64_t offset)
{
    if (m_WideOffsets)
    {
        if (m_Swap)
            SwapEndianBytes(offset);
        memcpy(m_Output.data() + position, &offset, sizeof(offset));
    }
    else
    {
        int32_t narrow = int32_t(offset);
        if (m_Swap)
            SwapEndianBytes(narrow);
        memcpy(m_Output.data() + position, &narrow, sizeof(narrow));
    }
}

void OffsetBlobWriter::WriteOffsetPointer(bool nonNull, OffsetPointerRecord& record, size_t alignment)
{
    m_BeginBlocks = nonNull;
    record.pointerPosition = record.dataStart = record.sizeBefore = kNullOffsetPointerPosition;
    const size_t width = GetOffsetWidth();
    if (m_Blocks.empty() || m_Blocks.back().writeOffset + width > m_Blocks.back().size)
    {
        if (!m_Failed)
            ErrorString("Blob field lies outside the structure being written; it is left out.");
        m_Failed = true;
        return;
    }
    BlockContext& block = m_Blocks.back();
    const size_t pointerPosition = size_t(block.start + block.writeOffset);
    const size_t sizeBefore = m_Output.size();
    const size_t dataStart = AlignUp(sizeBefore, alignment);
    WriteOffsetAt(pointerPosition, nonNull ? int64_t(dataStart) - int64_t(pointerPosition) : 0);
    if (nonNull)
        record = OffsetPointerRecord{ pointerPosition, dataStart, sizeBefore };
    block.writeOffset += width;
}

void OffsetBlobWriter::Deduplicate(const OffsetPointerRecord& record, size_t alignment)
{
    if (!m_Deduplicate || record.pointerPosition == kNullOffsetPointerPosition)
        return;
    if (record.dataStart >= m_Output.size())
        return;
    const size_t length = m_Output.size() - record.dataStart;
    const size_t step = alignment == 0 ? 1 : alignment;
    // Only runs that lie wholly in the earlier output qualify: the bytes from sizeBefore on go away.
    for (size_t position = 0; position + length <= record.sizeBefore; position += step)
    {
        if (memcmp(m_Output.data() + position, m_Output.data() + record.dataStart, length) != 0)
            continue;
        WriteOffsetAt(record.pointerPosition, int64_t(position) - int64_t(record.pointerPosition));
        m_Output.resize_uninitialized(record.sizeBefore);
        return;
    }
}
