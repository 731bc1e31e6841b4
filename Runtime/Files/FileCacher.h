#pragma once
// A file as a block source: two block buffers filled through the asynchronous read manager, with an
// optional read-ahead of the next block; and the whole-file companion data of serialized files.
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/CachedReader.h"
#include "Runtime/Memory/MemoryLabels.h"

class FileCacherRead : public CacheReaderBase
{
public:
    FileCacherRead(MemLabelId label, const core::string& path, size_t blockSize, bool prefetch);
    ~FileCacherRead() override;

    [[nodiscard]] bool ReadDirect(void* destination, size_t position, size_t size) override;
    [[nodiscard]] bool AcquireBlock(size_t block, uint8_t*& start, uint8_t*& end) override;
    void ReleaseBlock(size_t block) override;
    size_t GetBlockSize() const override { return m_BlockSize; }
    core::string GetPath() const override { return m_Path; }
    size_t GetLength() const override { return m_FileSize; }

private:
    struct Slot
    {
        uint8_t* buffer = nullptr;
        int32_t block = -1;
        int32_t acquired = 0;
    };
    enum FillResult { kFilled, kPastTheEnd, kFailed };
    [[nodiscard]] FillResult Fill(int slot, size_t block, bool synchronous);
    bool Pending(int slot) const { return m_Commands[slot].GetStatus() == kAsyncReadInProgress; }

    MemLabelId m_Label;
    size_t m_BlockSize;
    size_t m_FileSize;
    core::string m_Path;
    bool m_Prefetch;
    Slot m_Slots[2];
    AsyncReadCommand m_Commands[2];
    AsyncReadCommand m_DirectCommand;
};

// The whole of a companion resource file in memory.
class ResourceImage
{
public:
    explicit ResourceImage(const core::string& path);
    ~ResourceImage();
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    const uint8_t* GetData() const { return m_Data; }
    uint32_t GetSize() const { return m_Size; }

private:
    uint8_t* m_Data;
    uint32_t m_Size;
};
