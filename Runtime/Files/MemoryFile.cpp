/*
 * Stores file contents in memory behind a reference count and reads or writes them through a file
 * object that keeps its own position and open mode. A MemoryFile checks the mode, passes the call
 * to its data object and then moves its position; several files can share one data object. The
 * data is either one contiguous block that may be borrowed from the caller, or a list of blocks in
 * which a null slot stands for zeros. Each data object guards its bytes and length with its own
 * mutex, but a file's position has no lock, so one MemoryFile needs one user at a time.
 */
#include "Runtime/Files/MemoryFile.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <cstring>

// Whoever takes the count from 1 to 0 destroys the object. The acquire and release ordering makes
// the other holders' earlier writes visible before the destructor runs.
void MemoryFileData::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // The label is copied out first because m_Label is gone once the destructor has run. The
        // memory is returned under that label, so an object must be allocated with the same label
        // its constructor receives.
        MemLabelId label = m_Label;
        this->~MemoryFileData();
        VELTO_FREE(label, this);
    }
}

// ---- one block ----

SingleBlockMemoryFileData::SingleBlockMemoryFileData(MemLabelId label, void* bytes, uint64_t size, bool takeOwnership)
    : MemoryFileData(label), m_Bytes(nullptr), m_Size(0), m_Capacity(0), m_Owned(true)
{
    // Given bytes become the content at once, with length and capacity equal. A size alone only
    // reserves room and leaves the length at 0. With neither, the block starts empty and owned, so
    // the first write can allocate.
    if (bytes != nullptr && size != 0)
    {
        m_Bytes = static_cast<uint8_t*>(bytes);
        m_Size = size;
        m_Capacity = size;
        m_Owned = takeOwnership;
    }
    else if (size != 0)
        Reserve(size);
}

SingleBlockMemoryFileData::~SingleBlockMemoryFileData()
{
    if (m_Owned && m_Bytes != nullptr)
        VELTO_FREE(m_Label, m_Bytes);
}

// Takes no lock: Write and SetLength call it with m_Mutex held, and the constructor before anyone
// else can see the object. Only m_Size bytes are carried over and the rest is uninitialised, which
// is why the callers clear any gap before they raise m_Size.
void SingleBlockMemoryFileData::Reserve(uint64_t capacity)
{
    if (capacity <= m_Capacity)
        return;
    uint8_t* bytes = static_cast<uint8_t*>(VELTO_MALLOC(m_Label, capacity));
    if (m_Size != 0)
        memcpy(bytes, m_Bytes, m_Size);
    if (m_Owned && m_Bytes != nullptr)
        VELTO_FREE(m_Label, m_Bytes);
    m_Bytes = bytes;
    m_Capacity = capacity;
    m_Owned = true;
}

// The mutex stays held after the return, so each call needs a matching UnlockData, even when the
// data is empty and the pointer comes back null. Holding it keeps a Write from replacing the block
// while the pointer is in use.
bool SingleBlockMemoryFileData::LockData(const void*& data)
{
    m_Mutex.Lock();
    data = m_Size != 0 ? m_Bytes : nullptr;
    return true;
}

void SingleBlockMemoryFileData::UnlockData(const void*) { m_Mutex.Unlock(); }

uint64_t SingleBlockMemoryFileData::Read(uint64_t position, uint64_t size, void* destination)
{
    Mutex::AutoLock lock(m_Mutex);
    if (position > m_Size)
        return 0;
    // Comparing with the remaining length avoids adding position and size, which could overflow.
    // With 10 bytes stored, reading 5 at position 8 gives n = 2, and reading at position 10 gives
    // 0.
    const uint64_t n = size < m_Size - position ? size : m_Size - position;
    if (n != 0)
        memcpy(destination, m_Bytes + position, n);
    return n;
}

uint64_t SingleBlockMemoryFileData::Write(uint64_t position, uint64_t size, const void* source)
{
    Mutex::AutoLock lock(m_Mutex);
    uint64_t n = size;
    if (!m_Owned)
    {
        // Memory this data does not own never grows.
        if (position >= m_Capacity)
            return 0;
        // A borrowed block of 100 bytes takes only 10 of 20 bytes written at position 90. The
        // caller sees the cut in the returned count.
        if (n > m_Capacity - position)
            n = m_Capacity - position;
    }
    else if (position + n > m_Capacity)
    {
        // Doubling keeps a run of small appends from copying the block each time. With capacity
        // 100, writing 20 bytes at 90 needs 110 and reserves 200; with capacity 0 the first write
        // reserves just what it needs.
        const uint64_t twice = m_Capacity * 2;
        Reserve(twice > position + n ? twice : position + n);
    }
    // A write beyond the end leaves a gap that may hold uninitialised or old bytes, so it is
    // zeroed. With length 10 and position 15, bytes 10 to 14 are cleared.
    if (position > m_Size)
        memset(m_Bytes + m_Size, 0, position - m_Size);
    if (n != 0)
        memcpy(m_Bytes + position, source, n);
    if (position + n > m_Size)
        m_Size = position + n;
    return n;
}

void SingleBlockMemoryFileData::SetLength(uint64_t length)
{
    Mutex::AutoLock lock(m_Mutex);
    if (length > m_Capacity)
    {
        // A borrowed block cannot be replaced, so the length stops at its capacity and the call
        // still returns normally.
        if (!m_Owned)
            length = m_Capacity;
        else
            Reserve(length);
    }
    // Shrinking keeps the capacity and the old bytes, so growing again has to clear them or they
    // would reappear.
    if (length > m_Size)
        memset(m_Bytes + m_Size, 0, length - m_Size);
    m_Size = length;
}

uint64_t SingleBlockMemoryFileData::Size()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Size;
}

MemoryFileData* SingleBlockMemoryFileData::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    // Null bytes with a size make the constructor reserve room, so the copy owns its memory even
    // when this object borrows its own. The copy's length is still 0 at this point and is set
    // after the bytes are in. The caller receives the one reference.
    SingleBlockMemoryFileData* copy = VELTO_NEW(SingleBlockMemoryFileData, kMemFile, kMemFile, nullptr, m_Size, false);
    if (m_Size != 0)
        memcpy(copy->m_Bytes, m_Bytes, m_Size);
    copy->m_Size = m_Size;
    return copy;
}

// ---- fixed-size blocks ----

MultiBlocksMemoryFileData::MultiBlocksMemoryFileData(MemLabelId label, uint64_t blockSize)
    : MemoryFileData(label), m_BlockLabel(label), m_BlockSize(blockSize), m_Size(0), m_TempCopy(nullptr), m_ZeroSizeCapacity(0)
{
    // Reserves slots for pointers only; the blocks themselves are allocated when they are first
    // written.
    m_Blocks.reserve(64);
}

MultiBlocksMemoryFileData::~MultiBlocksMemoryFileData()
{
    for (uint8_t* block : m_Blocks)
        if (block != nullptr)
            VELTO_FREE(m_BlockLabel, block);
    if (m_TempCopy != nullptr)
        VELTO_FREE(kMemTempAlloc, m_TempCopy);
}

// Gives the caller one contiguous view. Content that fits in one existing block is handed out
// directly, while anything longer is gathered into a temporary buffer, at the cost of a copy of
// the full length. The mutex is held until UnlockData, which also frees that buffer.
bool MultiBlocksMemoryFileData::LockData(const void*& data)
{
    m_Mutex.Lock();
    data = nullptr;
    if (m_Size == 0)
        return true;
    if (m_BlockSize == 0 || m_Size <= m_BlockSize)
    {
        if (m_Blocks.empty() || m_Blocks[0] == nullptr)
        {
            // A block of zeros: hand out zeros of the right length.
            m_TempCopy = VELTO_MALLOC(kMemTempAlloc, m_Size);
            memset(m_TempCopy, 0, m_Size);
            data = m_TempCopy;
        }
        else
            data = m_Blocks[0];
        return true;
    }
    m_TempCopy = VELTO_MALLOC(kMemTempAlloc, m_Size);
    uint64_t done = 0;
    for (size_t b = 0; done < m_Size; ++b)
    {
        // The last piece may be partial: 20,000 bytes in blocks of 8,192 are copied as 8,192,
        // 8,192 and 3,616.
        const uint64_t n = m_Size - done < m_BlockSize ? m_Size - done : m_BlockSize;
        if (b < m_Blocks.size() && m_Blocks[b] != nullptr)
            memcpy(static_cast<uint8_t*>(m_TempCopy) + done, m_Blocks[b], n);
        else
            memset(static_cast<uint8_t*>(m_TempCopy) + done, 0, n);
        done += n;
    }
    data = m_TempCopy;
    return true;
}

void MultiBlocksMemoryFileData::UnlockData(const void*)
{
    if (m_TempCopy != nullptr)
    {
        // The buffer is freed before the mutex is released, because the next LockData stores its
        // own buffer in the same field.
        VELTO_FREE(kMemTempAlloc, m_TempCopy);
        m_TempCopy = nullptr;
    }
    m_Mutex.Unlock();
}

uint64_t MultiBlocksMemoryFileData::Read(uint64_t position, uint64_t size, void* destination)
{
    Mutex::AutoLock lock(m_Mutex);
    if (position >= m_Size)
        return 0;
    if (size > m_Size - position)
        size = m_Size - position;
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t done = 0;
    while (done < size)
    {
        const uint64_t p = position + done;
        const uint64_t b = BlockOf(p);
        const uint64_t off = OffsetIn(p);
        // Each pass stops at the block's end. With blocks of 8,192, reading 500 bytes at 8,000
        // takes 192 from block 0 and then 308 from the start of block 1. For block size 0 the
        // limit is so large that only the request's size counts.
        uint64_t n = BlockBytes() - off;
        if (n > size - done)
            n = size - done;
        if (b < m_Blocks.size() && m_Blocks[b] != nullptr)
            memcpy(out + done, m_Blocks[b] + off, n);
        else
            memset(out + done, 0, n);
        done += n;
    }
    return done;
}

uint64_t MultiBlocksMemoryFileData::Write(uint64_t position, uint64_t size, const void* source)
{
    Mutex::AutoLock lock(m_Mutex);
    if (size == 0)
        return 0;
    const uint64_t blockBytes = m_BlockSize == 0 ? position + size : m_BlockSize;
    // The slots are added before the loop so that every index it uses exists. Writing 10 bytes at
    // 20,000 into an empty store of 8,192-byte blocks makes three slots but allocates only block
    // 2, at offset 3,616; the first two stay null and read as zeros.
    const uint64_t needed = BlockOf(position + size) + 1;
    if (m_Blocks.size() < needed)
        m_Blocks.resize(needed, nullptr);
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t done = 0;
    while (done < size)
    {
        const uint64_t p = position + done;
        const uint64_t b = BlockOf(p);
        const uint64_t off = OffsetIn(p);
        uint64_t n = blockBytes - off;
        if (n > size - done)
            n = size - done;
        // Growth comes before the null test below and goes exactly to the end of this write. With
        // 10 bytes held, writing 5 at position 15 allocates 20, copies 10 and clears the other 10
        // before the new bytes go in.
        if (m_BlockSize == 0 && m_Blocks[0] != nullptr && m_ZeroSizeCapacity < blockBytes)
        {
            // Block size 0: one block that grows to hold every position.
            uint8_t* grown = static_cast<uint8_t*>(VELTO_MALLOC(m_BlockLabel, blockBytes));
            memcpy(grown, m_Blocks[0], m_ZeroSizeCapacity);
            memset(grown + m_ZeroSizeCapacity, 0, blockBytes - m_ZeroSizeCapacity);
            VELTO_FREE(m_BlockLabel, m_Blocks[0]);
            m_Blocks[0] = grown;
            m_ZeroSizeCapacity = blockBytes;
        }
        if (m_Blocks[b] == nullptr)
        {
            m_Blocks[b] = static_cast<uint8_t*>(VELTO_MALLOC(m_BlockLabel, blockBytes));
            // The whole block is cleared because the write may cover only part of it, and the rest
            // must read as zeros.
            memset(m_Blocks[b], 0, blockBytes);
            if (m_BlockSize == 0)
                m_ZeroSizeCapacity = blockBytes;
        }
        memcpy(m_Blocks[b] + off, in + done, n);
        done += n;
    }
    if (position + done > m_Size)
        m_Size = position + done;
    return done;
}

void MultiBlocksMemoryFileData::SetLength(uint64_t length)
{
    Mutex::AutoLock lock(m_Mutex);
    // Growing allocates no blocks, only null slots. Shrinking frees the blocks after the one that
    // contains the new end; a length of exactly 8,192 with blocks of that size keeps two slots.
    const uint64_t count = BlockOf(length) + 1;
    for (size_t b = count; b < m_Blocks.size(); ++b)
        if (m_Blocks[b] != nullptr)
            VELTO_FREE(m_BlockLabel, m_Blocks[b]);
    m_Blocks.resize(count, nullptr);
    // Bytes past the new end in the last kept block are cleared, so growing again reads zeros.
    if (m_BlockSize != 0 && m_Blocks[count - 1] != nullptr)
    {
        const uint64_t off = OffsetIn(length);
        memset(m_Blocks[count - 1] + off, 0, m_BlockSize - off);
    }
    else if (m_BlockSize == 0 && m_Blocks[0] != nullptr && length < m_ZeroSizeCapacity)
        memset(m_Blocks[0] + length, 0, m_ZeroSizeCapacity - length);
    m_Size = length;
}

uint64_t MultiBlocksMemoryFileData::Size()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Size;
}

MemoryFileData* MultiBlocksMemoryFileData::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    MultiBlocksMemoryFileData* copy = VELTO_NEW(MultiBlocksMemoryFileData, kMemFile, kMemFile, m_BlockSize);
    copy->m_BlockLabel = kMemFile;
    copy->m_Blocks.resize(m_Blocks.size(), nullptr);
    const uint64_t blockBytes = m_BlockSize == 0 ? m_ZeroSizeCapacity : m_BlockSize;
    copy->m_ZeroSizeCapacity = m_ZeroSizeCapacity;
    for (size_t b = 0; b < m_Blocks.size(); ++b)
    {
        // Null slots stay null in the copy, so runs of zeros cost no memory there either. Existing
        // blocks are copied at full size, not just up to the length.
        if (m_Blocks[b] == nullptr || blockBytes == 0)
            continue;
        copy->m_Blocks[b] = static_cast<uint8_t*>(VELTO_MALLOC(kMemFile, blockBytes));
        memcpy(copy->m_Blocks[b], m_Blocks[b], blockBytes);
    }
    copy->m_Size = m_Size;
    return copy;
}

// ---- MemoryFile ----

MemoryFile::MemoryFile(MemLabelId label, MemoryFileData* data, FileOpenMode mode)
    : m_Data(data), m_Mode(mode), m_Position(0)
{
    // New data starts with a count of 1, which the file takes over. Data passed in gets an extra
    // reference, so the caller still has to release its own.
    if (m_Data == nullptr)
        m_Data = VELTO_NEW(MultiBlocksMemoryFileData, label, label, 8192);
    else
        m_Data->AddRef();
}

MemoryFile::~MemoryFile() { Close(); }

// Can be called repeatedly: the pointer is cleared, so the reference is dropped once, and the
// destructor relies on this. Later reads, writes and seeks return false.
bool MemoryFile::Close()
{
    if (m_Data != nullptr)
    {
        m_Data->Release();
        m_Data = nullptr;
    }
    return true;
}

// The count is zeroed before any check, so it is valid on failure too. Files opened for write or
// append cannot be read.
bool MemoryFile::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (m_Data == nullptr || (m_Mode != kFileOpenRead && m_Mode != kFileOpenReadWrite))
        return false;
    const uint64_t n = m_Data->Read(position, size, buffer);
    if (bytesRead)
        *bytesRead = n;
    if (n > 0)
    {
        m_Position = position + n;
        return true;
    }
    // Reading nothing is a success up to and including the end. With 10 bytes stored, a read at 10
    // returns true with a count of 0 and a read at 11 returns false; the position does not move in
    // either case.
    return position <= m_Data->Size();
}

bool MemoryFile::Read(uint64_t size, void* buffer, uint64_t* bytesRead) { return ReadAt(m_Position, size, buffer, bytesRead); }

// Append mode has no special treatment here: bytes go to the given position, so the opener has to
// seek to the end first. A short write into a borrowed block still returns true, and only
// bytesWritten shows it.
bool MemoryFile::WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten)
{
    if (bytesWritten)
        *bytesWritten = 0;
    if (m_Data == nullptr || m_Mode == kFileOpenRead)
        return false;
    const uint64_t n = m_Data->Write(position, size, data);
    if (bytesWritten)
        *bytesWritten = n;
    m_Position = position + n;
    return true;
}

bool MemoryFile::Write(uint64_t size, const void* data, uint64_t* bytesWritten) { return WriteAt(m_Position, size, data, bytesWritten); }

bool MemoryFile::Seek(int64_t offset, FileOrigin origin)
{
    if (m_Data == nullptr)
        return false;
    const uint64_t size = m_Data->Size();
    uint64_t target;
    if (!ComputeSeekTarget(offset, origin, m_Position, size, size, target))
        return false;
    m_Position = target;
    return true;
}

// The position is left alone and may end up past a shortened end. A later Write there fills the
// gap with zeros.
bool MemoryFile::SetLength(uint64_t length)
{
    if (m_Data == nullptr || m_Mode == kFileOpenRead)
        return false;
    m_Data->SetLength(length);
    return true;
}

// Unless takeOwnership is set, the bytes must outlive the entry and everything else that holds the
// data. The new data has one reference, the file adds a second, and the release brings it back to
// one.
FileEntryData MakeMemoryFileEntry(MemLabelId label, FileOpenMode mode, void* bytes, uint64_t size, bool takeOwnership)
{
    SingleBlockMemoryFileData* data = VELTO_NEW(SingleBlockMemoryFileData, label, label, bytes, size, takeOwnership);
    MemoryFile* file = VELTO_NEW(MemoryFile, label, label, data, mode);
    data->Release(); // the file holds the only reference now
    return MakeFileEntryForFile(label, file, true);
}
