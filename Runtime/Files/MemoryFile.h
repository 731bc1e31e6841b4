#pragma once
// Byte buffers used as files: the shared data (one growable block, or fixed-size blocks) and the
// IFile that reads and writes it at a position.
#include <atomic>
#include <vector>
#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/Threads/Mutex.h"

class MemoryFileData
{
public:
    explicit MemoryFileData(MemLabelId label) : m_Label(label), m_RefCount(1) {}
    virtual ~MemoryFileData() {}

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_acq_rel); }
    void Release();
    int RefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemLabelId GetLabel() const { return m_Label; }

    [[nodiscard]] virtual bool LockData(const void*& data) = 0;
    virtual void UnlockData(const void* data) = 0;
    virtual uint64_t Read(uint64_t position, uint64_t size, void* destination) = 0;
    virtual uint64_t Write(uint64_t position, uint64_t size, const void* source) = 0;
    virtual void SetLength(uint64_t length) = 0;
    virtual uint64_t Size() = 0;
    [[nodiscard]] virtual MemoryFileData* Clone() = 0;

protected:
    MemLabelId m_Label;
private:
    std::atomic<int> m_RefCount;
};

class SingleBlockMemoryFileData : public MemoryFileData
{
public:
    // With bytes and a size the data refers to those bytes (owning them only when takeOwnership is
    // set; owned bytes must come from the label's allocator); with a size alone it reserves that much.
    SingleBlockMemoryFileData(MemLabelId label, void* bytes = nullptr, uint64_t size = 0, bool takeOwnership = false);
    ~SingleBlockMemoryFileData() override;

    [[nodiscard]] bool LockData(const void*& data) override;
    void UnlockData(const void* data) override;
    uint64_t Read(uint64_t position, uint64_t size, void* destination) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* source) override;
    void SetLength(uint64_t length) override;
    uint64_t Size() override;
    [[nodiscard]] MemoryFileData* Clone() override;

private:
    void Reserve(uint64_t capacity);
    uint8_t* m_Bytes;
    uint64_t m_Size;
    uint64_t m_Capacity;
    bool m_Owned;
    Mutex m_Mutex;
};

class MultiBlocksMemoryFileData : public MemoryFileData
{
public:
    MultiBlocksMemoryFileData(MemLabelId label, uint64_t blockSize);
    ~MultiBlocksMemoryFileData() override;

    [[nodiscard]] bool LockData(const void*& data) override;
    void UnlockData(const void* data) override;
    uint64_t Read(uint64_t position, uint64_t size, void* destination) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* source) override;
    void SetLength(uint64_t length) override;
    uint64_t Size() override;
    [[nodiscard]] MemoryFileData* Clone() override;

private:
    uint64_t BlockOf(uint64_t position) const { return m_BlockSize == 0 ? 0 : position / m_BlockSize; }
    uint64_t OffsetIn(uint64_t position) const { return m_BlockSize == 0 ? position : position % m_BlockSize; }
    uint64_t BlockBytes() const { return m_BlockSize == 0 ? UINT64_MAX : m_BlockSize; }

    MemLabelId m_BlockLabel;
    uint64_t m_BlockSize;
    std::vector<uint8_t*> m_Blocks; // null: a block of zeros
    uint64_t m_Size;
    void* m_TempCopy;
    uint64_t m_ZeroSizeCapacity;
    Mutex m_Mutex;
};

class MemoryFile : public IFile
{
public:
    // Without data a block store of 8,192-byte blocks is made. The file holds one reference.
    MemoryFile(MemLabelId label, MemoryFileData* data, FileOpenMode mode);
    ~MemoryFile() override;

    bool IsValid() override { return m_Data != nullptr; }
    bool Close() override;
    [[nodiscard]] bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    [[nodiscard]] bool Read(uint64_t size, void* buffer, uint64_t* bytesRead) override;
    [[nodiscard]] bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten) override;
    [[nodiscard]] bool Write(uint64_t size, const void* data, uint64_t* bytesWritten) override;
    [[nodiscard]] bool Seek(int64_t offset, FileOrigin origin) override;
    int64_t Position() override { return (int64_t)m_Position; }
    [[nodiscard]] bool SetLength(uint64_t length) override;
    uint64_t Size() override { return m_Data != nullptr ? m_Data->Size() : 0; }

    MemoryFileData* GetData() { return m_Data; }

private:
    MemoryFileData* m_Data;
    FileOpenMode m_Mode;
    uint64_t m_Position;
};

// An entry over bytes in memory (one open, through an adapter that owns the file).
FileEntryData MakeMemoryFileEntry(MemLabelId label, FileOpenMode mode, void* bytes, uint64_t size, bool takeOwnership);
