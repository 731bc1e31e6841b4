/*
 * Serves a file in blocks from two buffers, each tied to the read command of the same index.
 * AcquireBlock looks for the block in the slots, reads it synchronously if neither has it, and
 * with prefetch on starts an asynchronous read of the next block into the other slot. A slot's
 * block number says what its buffer is meant to hold; only a completed command says that the bytes
 * are there. ResourceImage stands apart and loads a whole file at once.
 */
#include "Runtime/Files/FileCacher.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace { uint8_t gEmptyBlock[1]; }

FileCacherRead::FileCacherRead(MemLabelId label, const core::string& path, size_t blockSize, bool prefetch)
    : m_Label(label), m_BlockSize(blockSize), m_Path(PathToAbsolutePath(path)), m_Prefetch(prefetch)
{
    m_FileSize = (size_t)GetFileLength(m_Path);
    for (Slot& slot : m_Slots)
        slot.buffer = static_cast<uint8_t*>(VELTO_MALLOC_ALIGNED(label, blockSize, 16));
    for (AsyncReadCommand* c : { &m_Commands[0], &m_Commands[1], &m_DirectCommand })
        c->fileName = m_Path;
}

FileCacherRead::~FileCacherRead()
{
    // A read-ahead may still be writing into a slot's buffer, so both commands must finish before
    // the buffers are freed and the file is closed.
    AsyncReadWaitDone(m_Commands[0]);
    AsyncReadWaitDone(m_Commands[1]);
    for (Slot& slot : m_Slots)
        VELTO_FREE(m_Label, slot.buffer);
    AsyncReadCloseFile(m_Path);
}

FileCacherRead::FillResult FileCacherRead::Fill(int index, size_t block, bool synchronous)
{
    const size_t offset = block * m_BlockSize;
    if (offset >= m_FileSize)
        return kPastTheEnd;
    Slot& slot = m_Slots[index];
    AsyncReadCommand& command = m_Commands[index];
    command.buffer = slot.buffer;
    command.offset = offset;
    // The last block may be short: in a file of 100000 bytes with 65536-byte blocks, block 1 gets
    // 34464. AcquireBlock derives the end of the valid bytes from this size.
    command.size = m_FileSize - offset < m_BlockSize ? m_FileSize - offset : m_BlockSize;
    // Set before the read is done, so that AcquireBlock can find a pending read-ahead and wait for
    // it instead of reading the block twice.
    slot.block = (int32_t)block;
    if (!synchronous)
    {
        AsyncReadRequest(command);
        return kFilled;
    }
    AsyncReadSyncRequest(command);
    return command.GetStatus() == kAsyncReadComplete ? kFilled : kFailed;
}

bool FileCacherRead::AcquireBlock(size_t block, uint8_t*& start, uint8_t*& end)
{
    int chosen = -1;
    for (int i = 0; i < 2; ++i)
        if (m_Slots[i].block == (int32_t)block)
            chosen = i;
    if (chosen < 0)
    {
        for (int i = 0; i < 2; ++i)
            if (!Pending(i))
                chosen = i;
        // Both buffers are still being filled, and neither can be reused while a read writes into
        // it, so slot 0 is waited for.
        if (chosen < 0)
        {
            AsyncReadWaitDone(m_Commands[0]);
            chosen = 0;
        }
        const FillResult result = Fill(chosen, block, true);
        if (result == kPastTheEnd)
        {
            // An empty range with a non-null start. Fill left the slot untouched, so nothing is
            // marked as acquired.
            start = end = gEmptyBlock;
            return true;
        }
        if (result == kFailed)
        {
            // Whatever the buffer holds is not this block.
            m_Slots[chosen].block = -1;
            return false;
        }
    }
    AsyncReadWaitDone(m_Commands[chosen]);
    // A block found in a slot may come from a read-ahead that failed unnoticed, so it gets one
    // synchronous retry before the call gives up.
    if (m_Commands[chosen].GetStatus() != kAsyncReadComplete && Fill(chosen, block, true) != kFilled)
    {
        // The read-ahead failed and so did reading the block again.
        m_Slots[chosen].block = -1;
        return false;
    }
    m_Slots[chosen].acquired = 1;
    start = m_Slots[chosen].buffer;
    end = start + m_Commands[chosen].size;

    if (m_Prefetch)
    {
        const int other = 1 - chosen;
        // The other buffer is left alone while it is being filled, already has the next block or
        // is still in use by a caller. After the last block Fill starts nothing.
        if (!Pending(other) && m_Slots[other].block != (int32_t)(block + 1) && !m_Slots[other].acquired)
            // Read-ahead only: a block that fails to fill fails again when it is acquired.
            (void)Fill(other, block + 1, false);
    }
    return true;
}

void FileCacherRead::ReleaseBlock(size_t block)
{
    // The block number stays, so acquiring the block again needs no read while the slot is not
    // refilled. The mark is a flag and not a count: one release ends any number of acquires.
    for (Slot& slot : m_Slots)
        if (slot.block == (int32_t)block && slot.acquired)
            slot.acquired = 0;
}

bool FileCacherRead::ReadDirect(void* destination, size_t position, size_t size)
{
    if (position > m_FileSize || m_FileSize - position < size)
        ErrorString("m_FileSize - position < size");
    // A command of its own reads straight into the destination, leaving the slots and a running
    // read-ahead undisturbed.
    m_DirectCommand.buffer = destination;
    m_DirectCommand.offset = position;
    m_DirectCommand.size = size;
    AsyncReadSyncRequest(m_DirectCommand);
    return m_DirectCommand.GetStatus() == kAsyncReadComplete;
}

ResourceImage::ResourceImage(const core::string& path)
{
    // The image holds the whole file: one that its 32-bit size cannot describe, or that memory
    // cannot hold, is not loaded (an empty image), never cut to a wrong size or read through null.
    const uint64_t length = GetFileLength(path);
    m_Size = 0;
    // An empty file still asks for one byte, so a null pointer here means only too large or out of
    // memory.
    m_Data = length <= UINT32_MAX ? static_cast<uint8_t*>(AllocateWithLabel(length ? (size_t)length : 1, 16, kMemResource,
                                                                           kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__))
                                  : nullptr;
    if (m_Data == nullptr)
    {
        // One byte keeps GetData non-null for an empty image, with a size of 0 saying that none of
        // it is file data.
        m_Data = static_cast<uint8_t*>(VELTO_MALLOC_ALIGNED(kMemResource, 1, 16));
        ErrorString("Resource image couldn't be loaded completely");
        return;
    }
    m_Size = (uint32_t)length;
    const uint64_t got = m_Size != 0 ? ReadFileRange(PathToAbsolutePath(path), m_Data, 0, m_Size) : 0;
    if (got != m_Size)
        ErrorString("Resource image couldn't be loaded completely");
}

ResourceImage::~ResourceImage()
{
    VELTO_FREE(kMemResource, m_Data);
}
