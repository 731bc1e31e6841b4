/*
 * Blocks are allocated as their index is first asked for and stay in the list until Finish trims
 * it or the destructor frees them. An allocation failure does not interrupt the writer: it is
 * remembered and reported by Finish.
 */
#include "Runtime/GameCode/BlockMemoryCacheWriter.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/CoreString.h"

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemLabelId label)
    : m_Size(0), m_LockCount(0), m_Label(label), m_Blocks(label), m_Failed(false)
{
    (void)m_Blocks.reserve(kInitialBlockCapacity);  // a capacity hint: appending grows the array on its own
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    for (uint8_t* block : m_Blocks)
        FreeWithLabel(block, m_Label);
}

bool BlockMemoryCacheWriter::Finish(size_t size)
{
    m_Size = size;
    const size_t keep = size / kBlockSize + 1;
    while (m_Blocks.size() > keep)
    {
        FreeWithLabel(m_Blocks.back(), m_Label);
        m_Blocks.pop_back();
    }
    // The blocks must also cover the length: 600 bytes need three. The failure flag is then
    // cleared, so the next stream reports only its own failures.
    const bool succeeded = !m_Failed && m_Blocks.size() * kBlockSize >= size;
    m_Failed = false;
    return succeeded;
}

void BlockMemoryCacheWriter::AcquireBlock(size_t block, uint8_t*& start, uint8_t*& end)
{
    // Counted even when the allocation below fails, so each acquire still pairs with one release.
    ++m_LockCount;
    while (m_Blocks.size() <= block)
    {
        void* memory = AllocateWithLabel(kBlockSize, 16, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
        if (memory == nullptr)
            break;
        m_Blocks.push_back(static_cast<uint8_t*>(memory));
    }
    if (m_Blocks.size() <= block)
    {
        m_Failed = true;
        // The caller always gets 256 writable bytes; what lands here is not part of the stream.
        start = m_Scratch;
        end = m_Scratch + kBlockSize;
        return;
    }
    start = m_Blocks[block];
    end = start + kBlockSize;
}

void BlockMemoryCacheWriter::ReleaseBlock(size_t)
{
    --m_LockCount;
}

core::string BlockMemoryCacheWriter::GetPath() const
{
    return core::string("MemoryStream");
}
